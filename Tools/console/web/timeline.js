// Timeline: a scenario played in the reference host, one lane per player
// against virtual time: the ladder's announcements, letters, bag changes,
// draws and takes, money; repeats folded into one mark with a count; each
// expectation a pass or fail mark that leads to its line.
import { el, svg, call, info } from './app.js';

const kindColours = {
  ladder: '#4e79a7', letter: '#f28e2b', bag: '#59a14f', draw: '#b07aa1', take: '#76b7b2',
  money: '#d4a017', message: '#8c8c8c', log: '#bab0ac', gift: '#ff9da7', command: '#3b3b3b',
  server: '#9aa5b1', heartbeat: '#c7c7c7', value: '#a0a0a0',
};
const legendKinds = ['ladder', 'letter', 'bag', 'draw', 'take', 'money', 'message', 'log', 'gift', 'command'];
const steps = [1, 5, 10, 30, 60, 300, 600, 1800, 3600, 3 * 3600, 6 * 3600, 12 * 3600, 86400, 2 * 86400, 7 * 86400];

function clock(seconds) {
  const d = Math.floor(seconds / 86400);
  const h = Math.floor((seconds % 86400) / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = Math.floor(seconds % 60);
  const hms = `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
  return d ? `+${d}d ${hms}` : `+${hms}`;
}

function draw(run, state, picked, boxWidth) {
  const labelWidth = 120;
  // As wide as its box (less the border), never narrower than 720.
  const width = Math.max(720, boxWidth - 2);
  const plotWidth = width - labelWidth - 60;
  const laneHeight = 34;
  const top = 28;
  const lanes = run.lanes;
  const height = top + (lanes.length + 1) * laneHeight + 8;
  const span = Math.max(1000, run.endMs - run.startMs);
  const events = run.events.filter((e) => state.heartbeats || e.kind !== 'heartbeat');
  const order = [...new Set(events.map((e) => e.line).concat(run.expectations.map((x) => x.line)))].sort((a, b) => a - b);
  const xOf = state.byStep
    ? (e) => labelWidth + (order.indexOf(e.line) + 0.5) / Math.max(order.length, 1) * plotWidth
    : (e) => labelWidth + 10 + (Math.max(0, e.ms - run.startMs) / span) * (plotWidth - 10);
  const parts = [];
  lanes.forEach((lane, i) => {
    const y = top + i * laneHeight;
    parts.push(svg('rect', { x: 0, y, width, height: laneHeight, class: i % 2 ? 'lane odd' : 'lane' }));
    parts.push(svg('text', { x: 8, y: y + laneHeight / 2 + 4, class: 'lanelabel' }, lane));
  });
  const expectY = top + lanes.length * laneHeight;
  parts.push(svg('rect', { x: 0, y: expectY, width, height: laneHeight, class: 'lane expectlane' }));
  parts.push(svg('text', { x: 8, y: expectY + laneHeight / 2 + 4, class: 'lanelabel' }, 'expect'));
  if (!state.byStep) {
    const seconds = span / 1000;
    const step = steps.find((s) => seconds / s <= 8) ?? steps[steps.length - 1];
    for (let t = 0; t <= seconds; t += step) {
      const x = labelWidth + 10 + (t / seconds) * (plotWidth - 10);
      parts.push(svg('line', { x1: x, x2: x, y1: top - 4, y2: height - 8, class: 'tick' }));
      parts.push(svg('text', { x: x + 3, y: top - 10, class: 'ticklabel' }, clock(t)));
    }
  } else {
    parts.push(svg('text', { x: labelWidth, y: top - 10, class: 'ticklabel' }, 'scenario lines in order (not to scale)'));
  }
  // Marks closer than a few pixels on one lane become one mark.
  const clusters = new Map();
  for (const e of events) {
    const lane = lanes.indexOf(e.lane);
    if (lane < 0) continue;
    const x = xOf(e);
    const key = `${lane}:${Math.round(x / 7)}`;
    const cluster = clusters.get(key) ?? { lane, x, events: [] };
    cluster.events.push(e);
    clusters.set(key, cluster);
  }
  for (const cluster of clusters.values()) {
    const main = cluster.events.find((e) => e.kind !== 'command' && e.kind !== 'message') ?? cluster.events[0];
    const count = cluster.events.reduce((n, e) => n + e.count, 0);
    const y = top + cluster.lane * laneHeight + laneHeight / 2;
    const mark = svg('g', { class: 'mark', tabindex: 0, 'data-kind': main.kind, onclick: () => picked(cluster.events) },
      svg('circle', { cx: cluster.x, cy: y, r: count > 1 ? 8 : 6, fill: kindColours[main.kind] ?? '#777' }),
      svg('title', {}, cluster.events.map((e) => `${e.text}${e.count > 1 ? ` (\u00d7${e.count})` : ''}`).join('\n')));
    if (count > 1) mark.append(svg('text', { x: cluster.x, y: y + 3.5, class: 'markcount' }, String(count)));
    parts.push(mark);
  }
  for (const x of run.expectations) {
    const px = xOf(x);
    const y = expectY + laneHeight / 2;
    parts.push(svg('g', { class: x.held ? 'expect held' : 'expect failed', onclick: () => picked([], x) },
      x.held
        ? svg('path', { d: `M${px - 5} ${y} l4 5 l7 -10`, class: 'tickmark' })
        : svg('path', { d: `M${px - 5} ${y - 5} l10 10 M${px + 5} ${y - 5} l-10 10`, class: 'crossmark' }),
      svg('title', {}, `line ${x.line}: ${x.text}${x.held ? '' : ' (failed)'}`)));
  }
  return svg('svg', { width, height, viewBox: `0 0 ${width} ${height}`, class: 'timeline', id: 'timeline-chart', role: 'img', 'aria-label': 'Timeline' }, parts);
}

function sourceView(text, line) {
  const lines = text.split('\n');
  return el('ol', { class: 'source scenario' }, lines.map((l, i) => el('li', { id: `S${i + 1}`, class: i + 1 === line ? 'marked' : null }, l || '\u00a0')));
}

function showRun(area, run) {
  const state = { byStep: false, heartbeats: false };
  const held = run.expectations.filter((x) => x.held).length;
  const failed = run.expectations.length - held;
  const details = el('div', { class: 'details', id: 'timeline-details' }, el('p', { class: 'hint' }, 'Click a mark to see its lines.'));
  const source = el('div', { class: 'sourcebox' }, sourceView(run.source, 0));
  const goTo = (line) => {
    source.replaceChildren(sourceView(run.source, line));
    document.getElementById(`S${line}`)?.scrollIntoView({ block: 'center' });
  };
  const picked = (events, expectation) => {
    const rows = [];
    if (expectation) {
      rows.push(el('div', { class: expectation.held ? 'good' : 'bad' },
        el('a', { href: `#S${expectation.line}`, onclick: (e) => { e.preventDefault(); goTo(expectation.line); } }, `line ${expectation.line}`),
        ` ${expectation.text} \u2014 ${expectation.held ? 'held' : 'failed'}`));
      if (expectation.message) rows.push(el('pre', { class: 'bad' }, expectation.message));
      goTo(expectation.line);
    }
    for (const e of events) {
      rows.push(el('div', { class: 'eventrow' },
        el('span', { class: 'when' }, clock((e.ms - run.startMs) / 1000)),
        el('span', { class: 'kind', 'data-kind': e.kind }, e.kind),
        el('a', { href: `#S${e.line}`, onclick: (ev) => { ev.preventDefault(); goTo(e.line); } }, `line ${e.line}`),
        el('code', {}, e.text), e.count > 1 ? el('span', { class: 'count' }, `\u00d7${e.count}`) : null));
    }
    if (events[0]) goTo(events[0].line);
    details.replaceChildren(...rows);
  };
  const chartBox = el('div', { class: 'chartbox' });
  const redraw = () => chartBox.replaceChildren(draw(run, state, picked, chartBox.clientWidth || 1000));
  const legend = el('div', { class: 'legend' }, legendKinds.map((k) => {
    const dot = el('span', { class: 'dot' });
    dot.style.background = kindColours[k];
    return el('span', { class: 'legenditem' }, dot, k);
  }));
  area.replaceChildren(
    el('p', { class: failed || run.exitCode ? 'summary bad' : 'summary good', id: 'timeline-summary' },
      `${run.name}: ${held} expectation${held === 1 ? '' : 's'} held, ${failed} failed`,
      run.exitCode === 2 ? ' \u2014 the scenario could not run to its end' : '',
      run.stopped ? ` (${run.stopReason})` : '',
      `. Starts ${run.startText}.`),
    run.errors ? el('pre', { class: 'bad' }, run.errors) : '',
    el('div', { class: 'row' }, legend,
      el('label', {}, el('input', { type: 'checkbox', onchange: (e) => { state.byStep = e.target.checked; redraw(); } }), ' by step'),
      el('label', {}, el('input', { type: 'checkbox', onchange: (e) => { state.heartbeats = e.target.checked; redraw(); } }), ' heartbeats')),
    chartBox,
    el('div', { class: 'split' }, details, source));
  redraw();
}

export async function render(root, params) {
  const scenarios = info.value?.scenarios ?? [];
  const select = el('select', { id: 'timeline-scenario', 'aria-label': 'Scenario' }, scenarios.map((s) => el('option', { value: s }, s)));
  const area = el('div', { class: 'timelinearea' });
  const status = el('span', { class: 'hint' });
  async function run(body) {
    status.textContent = 'running\u2026';
    const answer = await call('POST', '/api/scenario/run', body);
    status.textContent = '';
    if (!answer.ok) {
      area.replaceChildren(el('p', { class: 'bad' }, answer.body.error));
      return;
    }
    showRun(area, answer.body);
  }
  const fromSoak = params.get('from') === 'soak' ? sessionStorage.getItem('soakScenario') : null;
  select.value = params.get('scenario') ?? (scenarios.includes('lottery_day.scenario') ? 'lottery_day.scenario' : scenarios[0]);
  root.replaceChildren(el('h2', {}, 'Timeline'),
    el('div', { class: 'row' }, el('label', {}, 'Scenario ', select),
      el('button', { type: 'button', class: 'primary', id: 'timeline-run', onclick: () => run({ name: select.value }) }, 'Run'),
      el('button', { type: 'button', onclick: () => call('POST', '/api/run/cancel', {}) }, 'Cancel'), status),
    area);
  if (fromSoak) await run({ name: 'soak-violation.scenario', text: fromSoak });
  else if (params.get('scenario')) await run({ name: select.value });
}
