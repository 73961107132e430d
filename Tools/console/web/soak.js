// Soak: seeded days of a live server with faults, watched as it runs
// (server-sent events); the summary and what it covered at the end; a
// violation opens its shrunk scenario in the timeline.
import { el, call, info } from './app.js';

let source = null;

function coverageTable(coverage, faults) {
  const rows = Object.entries(coverage).map(([name, value]) => el('tr', {}, el('th', {}, name), el('td', {}, String(value))));
  const faultRows = Object.entries(faults).map(([name, value]) => el('tr', {}, el('th', {}, `fault ${name}`), el('td', {}, String(value))));
  return el('table', { class: 'coverage', id: 'soak-coverage' }, el('tbody', {}, rows, faultRows));
}

export async function render(root) {
  const seeds = el('input', { id: 'soak-seeds', value: '1..3', size: 8, 'aria-label': 'Seeds' });
  const days = el('input', { id: 'soak-days', value: '0.05', size: 6, 'aria-label': 'Days' });
  const players = el('input', { id: 'soak-players', value: '10', size: 6, 'aria-label': 'Players' });
  const faults = (info.value?.faultKinds ?? []).map((kind) => el('label', { class: 'fault' },
    el('input', { type: 'checkbox', value: kind, checked: true }), ` ${kind}`));
  const bar = el('progress', { id: 'soak-progress', max: 1, value: 0 });
  const status = el('p', { class: 'hint', id: 'soak-status' }, 'Not started.');
  const result = el('div', { id: 'soak-result' });

  function show(p) {
    bar.max = Math.max(p.seedsTotal, 1);
    bar.value = p.seedsDone;
    status.textContent = `${p.seedsDone} of ${p.seedsTotal} seeds, ${p.commands.toLocaleString('en')} commands, ${p.effects.toLocaleString('en')} effects${p.running ? ' \u2026' : ''}`;
    if (!p.finished) return;
    const parts = [
      el('p', { class: p.violation ? 'summary bad' : 'summary good', id: 'soak-verdict' },
        p.violation ? `Violation: ${p.violation} (seed ${p.failedSeed})` : p.stopped ? `Stopped: ${p.stopReason}` : 'Every invariant held.'),
      el('pre', { class: 'soaksummary', id: 'soak-summary' }, p.summary),
      el('h3', {}, 'Coverage'), coverageTable(p.coverage, p.faults)];
    if (p.violation) {
      parts.splice(1, 0, el('pre', { class: 'bad' }, p.violationText));
      if (p.violationScenario) {
        parts.splice(1, 0, el('button', { type: 'button', class: 'primary', onclick: () => {
          sessionStorage.setItem('soakScenario', p.violationScenario);
          location.hash = '#timeline?from=soak';
        } }, 'Open the shrunk scenario in the timeline'));
      }
    }
    result.replaceChildren(...parts);
  }

  function listen() {
    source?.close();
    source = new EventSource('/api/soak/events');
    source.onmessage = (message) => {
      const progress = JSON.parse(message.data);
      show(progress);
      if (progress.finished) { source.close(); source = null; }
    };
  }

  async function start() {
    result.replaceChildren();
    const answer = await call('POST', '/api/soak/start', {
      seeds: seeds.value.trim(), days: Number(days.value), players: Number(players.value),
      faults: faults.map((f) => f.querySelector('input')).filter((i) => i.checked).map((i) => i.value),
    });
    if (!answer.ok) {
      status.textContent = answer.body.error;
      return;
    }
    show(answer.body);
    listen();
  }

  root.replaceChildren(el('h2', {}, 'Soak'),
    el('p', { class: 'hint' }, 'Seeded days of a live server in the reference host, with faults; every prize and letter checked against a ledger.'),
    el('div', { class: 'row' }, el('label', {}, 'Seeds ', seeds), el('label', {}, 'Days ', days), el('label', {}, 'Players ', players),
      el('button', { type: 'button', class: 'primary', id: 'soak-start', onclick: start }, 'Start'),
      el('button', { type: 'button', onclick: () => call('POST', '/api/run/cancel', {}) }, 'Cancel')),
    el('div', { class: 'faults' }, faults), bar, status, result);
  const now = await call('GET', '/api/soak');
  if (now.ok && (now.body.running || now.body.finished)) {
    show(now.body);
    if (now.body.running) listen();
  }
}

export function leave() {
  source?.close();
  source = null;
}
