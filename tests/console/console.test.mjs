// The designers' console in a real browser: Debian's chromium driven by
// playwright-core under Node's own test runner. The console serves a copy
// of the example folder (one draw weight changed, so that lint has a
// finding to open) on a free port. Every view is photographed into
// BUILD/console-screenshots/.
//
//   ACTIVITY_BUILD_DIR=build/default node --test tests/console/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const sourceDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const buildDir = resolve(sourceDir, process.env.ACTIVITY_BUILD_DIR ?? 'build/default');
const tool = join(buildDir, 'Tools', 'activity-host');
const library = join(buildDir, 'ActivityModule', 'libActivityModule.so');
const shots = join(buildDir, 'console-screenshots');
// Chromium as root in a closed network: no sandbox, and none of the
// background connections it would make at start.
const chromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

let work;
let resources;
let consoleProcess;
let address;
let browser;
let page;
const pageErrors = [];

function startConsole() {
  return new Promise((resolveStart, rejectStart) => {
    consoleProcess = spawn(tool, ['console', '--resources', resources, '--scenarios', join(work, 'scenarios'),
      '--library', library, '--port', '0',
      // While working on the page: serve it from the source folder.
      ...(process.env.ACTIVITY_CONSOLE_ASSETS ? ['--assets', process.env.ACTIVITY_CONSOLE_ASSETS] : [])], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    consoleProcess.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/open (http:\/\/\S+)/);
      if (found) resolveStart(found[1]);
    });
    consoleProcess.stderr.on('data', (chunk) => process.stderr.write(chunk));
    consoleProcess.on('exit', (code) => rejectStart(new Error(`activity-host console exited with ${code}: ${output}`)));
  });
}

async function openView(name, waitFor = 'main h2') {
  await page.goto(`${new URL(address).origin}/#${name}`);
  await page.waitForSelector(waitFor);
}

async function photograph(name) {
  await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'activity-console-'));
  resources = join(work, 'resources');
  cpSync(join(sourceDir, 'examples', 'resources'), resources, { recursive: true });
  cpSync(join(sourceDir, 'examples', 'scenarios'), join(work, 'scenarios'), { recursive: true });
  // The free draw's weights sum to 1.1: lint warns at the section's line.
  const rak = join(resources, 'Drop', 'LotteryRak.ini');
  writeFileSync(rak, readFileSync(rak, 'utf8').replace('Row1=0.5', 'Row1=0.6'));
  mkdirSync(shots, { recursive: true });
  address = await startConsole();
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags });
  page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  page.on('console', (message) => { if (message.type() === 'error') pageErrors.push(message.text()); });
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  // The printed address trades its token for the cookie and drops it.
  await page.goto(address);
  assert.equal(new URL(page.url()).search, '');
});

after(async () => {
  await browser?.close();
  consoleProcess?.kill('SIGTERM');
  if (work) rmSync(work, { recursive: true, force: true });
});

test('every view loads with no console error', async () => {
  for (const view of ['season', 'lottery', 'lint', 'explain', 'timeline', 'soak']) {
    pageErrors.length = 0;
    await openView(view);
    await page.waitForLoadState('networkidle');
    assert.deepEqual(pageErrors, [], `console errors in ${view}`);
    assert.equal(await page.isVisible('#problem'), false, `${view} shows a problem`);
    await photograph(view);
  }
});

test('the lottery grid bands the levels and flags the broken weights in red', async () => {
  await openView('lottery', '#lottery-grid');
  const bands = await page.locator('#lottery-grid th.band').allTextContents();
  assert.ok(bands.includes('levels 10\u201319'), `bands: ${bands}`);
  const warning = page.locator('.finding.warning', { hasText: 'sum to 1.1' });
  assert.equal(await warning.count(), 1);
  assert.match(await warning.locator('a').textContent(), /Drop\/LotteryRak\.ini:\d+/);
});

test('a lint finding opens its file at its line', async () => {
  await openView('lint', '#lint-summary');
  const link = page.locator('.finding', { hasText: 'sum to 1.1' }).locator('a');
  const label = await link.textContent();
  const line = Number(label.match(/line (\d+)/)[1]);
  await link.click();
  await page.waitForSelector('ol.source li.marked');
  assert.equal(await page.locator('ol.source li.marked').getAttribute('id'), `L${line}`);
  assert.match(await page.locator('ol.source li.marked').textContent(), /^\[Lottery_First\]/);
  await photograph('file');
});

test('an explained broken string shows its warning', { todo: 'the explainers name their warnings once issue 28 (verdicts) is merged' }, async () => {
  await openView('explain', '#explanation .line');
  await page.fill('#explain-text', 'ActiveTime,10|60001,2');
  await page.waitForSelector('#explanation .line.warning', { timeout: 3000 });
});

test('the explanation follows the text as one types', async () => {
  await openView('explain', '#explanation .line');
  await page.selectOption('#explain-type', '8');
  await page.selectOption('#explain-kind', 'dates');
  await page.fill('#explain-text', '2011-11-09,2011-11-11');
  await page.waitForSelector('#explanation .line >> text=2011-11-10: day 2');
  await photograph('explain');
});

test('a save with an error is refused and a clean save writes the file', async () => {
  const giftFile = join(resources, 'Gift.ini');
  const original = readFileSync(giftFile, 'utf8');
  await page.goto(`${new URL(address).origin}/#file?path=Gift.ini`);
  await page.click('#edit');
  await page.fill('#editor', original.replace(/=\s*\d+/, '=abc'));
  await page.click('#review');
  await page.waitForSelector('.review .finding.error');
  await page.click('#save');
  await page.waitForSelector('#save-status.bad');
  assert.match(await page.textContent('#save-status'), /^Refused/);
  assert.equal(readFileSync(giftFile, 'utf8'), original);
  await photograph('save-refused');

  const clean = `${original}; reviewed in the console\n`;
  await page.fill('#editor', clean);
  await page.click('#save');
  await page.waitForSelector('#save-status.good');
  assert.equal(readFileSync(giftFile, 'utf8'), clean);
  assert.equal(readFileSync(`${giftFile}.bak`, 'utf8'), original);
});

test("a scenario's timeline shows its letters and expectation marks", async () => {
  await page.goto(`${new URL(address).origin}/#timeline?scenario=date_prize.scenario`);
  await page.waitForSelector('#timeline-chart');
  assert.ok(await page.locator('#timeline-chart .mark[data-kind="letter"]').count() > 0, 'no letter marks');
  const held = await page.locator('#timeline-chart .expect.held').count();
  assert.ok(held > 0, 'no expectation marks');
  assert.equal(await page.locator('#timeline-chart .expect.failed').count(), 0);
  assert.match(await page.textContent('#timeline-summary'), new RegExp(`${held} expectations? held, 0 failed`));
  await page.locator('#timeline-chart .mark[data-kind="letter"]').first().click();
  await page.waitForSelector('#timeline-details code');
  await photograph('timeline');
});

test("a soak's progress reaches its summary", async () => {
  await openView('soak', '#soak-start');
  await page.fill('#soak-seeds', '1..3');
  await page.fill('#soak-days', '0.05');
  await page.fill('#soak-players', '8');
  await page.click('#soak-start');
  await page.waitForSelector('#soak-summary', { timeout: 90000 });
  assert.equal(await page.getAttribute('#soak-progress', 'value'), '3');
  assert.match(await page.textContent('#soak-verdict'), /Every invariant held/);
  assert.ok(await page.locator('#soak-coverage tr').count() > 3);
  await photograph('soak');
});

test('the season calendar shows the example plan', { todo: 'the plan reader comes with issue 26' }, async () => {
  await openView('season', 'main h2');
  await page.waitForSelector('#season-calendar', { timeout: 2000 });
});
