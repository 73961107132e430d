// Season: the festival plan on a calendar (one bar per window against the
// days, weekends shaded, today marked, windows labelled, warnings in red
// with their line), each online ladder as a step chart, the rates by day,
// and a plan entry's texts explained by the module as one types.
import { el, svg, get, call, info, fileLink } from './app.js';

const planFile = '@plan';

function shortTime(text) {
  // "2026-12-14 00:00" -> "12-14 00:00"
  return text.slice(5);
}

function calendar(plan, picked) {
  const labelWidth = 200;
  const days = plan.days;
  const dayWidth = Math.max(22, Math.min(60, Math.floor(1000 / Math.max(days.length, 1))));
  const width = labelWidth + days.length * dayWidth + 16;
  const rowHeight = 30;
  const top = 40;
  const height = top + plan.activities.length * rowHeight + 10;
  const from = days.length ? days[0].start : plan.from;
  const until = plan.until;
  const xOf = (moment) => labelWidth + ((moment - from) / Math.max(until - from, 1)) * days.length * dayWidth;
  const parts = [];
  days.forEach((day, i) => {
    const x = labelWidth + i * dayWidth;
    if (day.weekend) parts.push(svg('rect', { x, y: top - 6, width: dayWidth, height: height - top + 6, class: 'weekend' }));
    parts.push(svg('text', { x: x + dayWidth / 2, y: top - 20, class: 'daynum' }, String(Number(day.date.slice(8)))));
    parts.push(svg('text', { x: x + dayWidth / 2, y: top - 8, class: 'weekday' }, 'MTWTFSS'[day.weekday]));
    if (i === 0 || day.date.slice(8) === '01') {
      parts.push(svg('text', { x: x + 2, y: 11, class: 'month' }, day.date.slice(0, 7)));
    }
    if (day.date === plan.today) {
      parts.push(svg('rect', { x, y: top - 30, width: dayWidth, height: height - top + 30, class: 'today' }));
      parts.push(svg('text', { x: x + dayWidth / 2, y: height - 1, class: 'todaylabel' }, 'today'));
    }
  });
  plan.activities.forEach((activity, row) => {
    const y = top + row * rowHeight;
    const warned = activity.warnings.length > 0;
    parts.push(svg('line', { x1: 0, x2: width, y1: y + rowHeight, y2: y + rowHeight, class: 'rowline' }));
    const label = svg('text', { x: 6, y: y + 19, class: warned ? 'actlabel warned' : 'actlabel', onclick: () => picked(activity) },
      `${activity.name}`, svg('title', {}, `${activity.target} id ${activity.id} (line ${activity.line})`));
    parts.push(label);
    if (warned) parts.push(svg('text', { x: labelWidth - 14, y: y + 19, class: 'warnmark' }, '!', svg('title', {}, activity.warnings.map((w) => `line ${w.line}: ${w.message}`).join('\n'))));
    for (const window of activity.windows) {
      const x1 = Math.max(labelWidth, xOf(window.on));
      const x2 = Math.min(width - 16, xOf(window.off));
      if (x2 <= x1) continue;
      const text = `${shortTime(window.onText)} \u2013 ${shortTime(window.offText)}`;
      const bar = svg('g', { class: warned ? 'window warned' : 'window', onclick: () => picked(activity) },
        svg('rect', { x: x1, y: y + 5, width: x2 - x1, height: rowHeight - 10, rx: 3 }),
        svg('title', {}, `${activity.name}: ${window.onText} to ${window.offText} (line ${window.line})`));
      if (x2 - x1 > text.length * 6.2 + 10) bar.append(svg('text', { x: x1 + 6, y: y + 19, class: 'windowlabel' }, text));
      parts.push(bar);
    }
  });
  return svg('svg', { width, height, viewBox: `0 0 ${width} ${height}`, id: 'season-calendar', class: 'calendar', role: 'img', 'aria-label': 'Season calendar' }, parts);
}

function ladderChart(activity) {
  const steps = activity.ladder;
  const width = 420;
  const height = 150;
  const left = 44;
  const bottom = 24;
  const maxMinutes = Math.max(...steps.map((s) => s.minutes), 1);
  const xOf = (m) => left + (m / maxMinutes) * (width - left - 60);
  const yOf = (n) => height - bottom - (n / steps.length) * (height - bottom - 16);
  let d = `M${xOf(0)} ${yOf(0)}`;
  const parts = [];
  steps.forEach((step, i) => {
    d += ` H${xOf(step.minutes)} V${yOf(i + 1)}`;
    parts.push(svg('circle', { cx: xOf(step.minutes), cy: yOf(i + 1), r: 3.5, class: 'stepdot' }));
    parts.push(svg('text', { x: xOf(step.minutes) + 6, y: yOf(i + 1) + 4, class: 'steplabel' }, `${step.minutes} min: ${step.item}`));
  });
  d += ` H${width - 50}`;
  parts.unshift(svg('path', { d, class: 'steps' }));
  parts.push(svg('line', { x1: left, x2: width - 50, y1: height - bottom, y2: height - bottom, class: 'axis' }));
  parts.push(svg('text', { x: left, y: height - 6, class: 'axislabel' }, 'minutes online \u2192'));
  parts.push(svg('text', { x: 4, y: 14, class: 'axislabel' }, 'prizes'));
  return el('div', { class: 'ladder' }, el('div', { class: 'laddertitle' }, `${activity.name} (type ${activity.target}, id ${activity.id})`),
    svg('svg', { width, height, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-label': `${activity.name} ladder` }, parts));
}

function ratesByDay(plan) {
  const hasRates = plan.rateDays.some((day) => day.length);
  if (!hasRates) return el('p', { class: 'hint' }, 'No activity of the plan sets a rate.');
  return el('table', { class: 'rates', id: 'season-rates' },
    el('thead', {}, el('tr', {}, el('th', {}, 'day'), plan.days.map((day) => el('th', { class: day.weekend ? 'weekend' : null }, day.date.slice(5))))),
    el('tbody', {}, [...new Set(plan.rateDays.flat().map((r) => r.activity))].map((name) => el('tr', {}, el('th', {}, name),
      plan.rateDays.map((day, i) => {
        const rate = day.find((r) => r.activity === name);
        return el('td', { class: [rate ? 'on' : null, plan.days[i].weekend ? 'weekend' : null].filter(Boolean).join(' ') || null }, rate ? `\u00d7${rate.rate}` : '');
      })))));
}

function entryEditor(activity, box) {
  const fields = [['param', 'parameter'], ['letter', 'letter'], ['dates', 'dates']];
  const parts = [el('h3', {}, `Entry ${activity.name}`, ' ', fileLink(planFile, activity.line, `plan line ${activity.line}`))];
  for (const [kind, label] of fields) {
    const entry = activity[kind];
    if (!entry) continue;
    const input = el('textarea', { class: 'oneline', spellcheck: 'false', 'data-kind': kind, 'aria-label': label });
    input.value = entry.text;
    const out = el('div', { class: 'explanation' });
    let ticket = 0;
    const explain = async () => {
      const mine = ++ticket;
      const answer = await call('POST', '/api/explain', { kind, type: activity.target, text: input.value });
      if (mine !== ticket) return;
      out.replaceChildren(...(answer.ok ? answer.body.lines : [answer.body.error]).map((line) => el('div', {
        class: /^\s*warning:/.test(line) || !answer.ok ? 'line warning' : 'line',
      }, line || '\u00a0')));
    };
    let timer = null;
    input.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(explain, 120); });
    parts.push(el('label', { class: 'fieldlabel' }, `${label} (line ${entry.line})`), input, out);
    explain();
  }
  if (parts.length === 1) parts.push(el('p', { class: 'hint' }, 'This entry has no texts to explain.'));
  parts.push(el('p', { class: 'hint' }, 'To change the plan, open it at the entry\u2019s line and edit it there: the save checks the whole plan first.'));
  box.replaceChildren(...parts);
}

export async function render(root) {
  if (!info.value?.planView) {
    root.replaceChildren(el('h2', {}, 'Season'),
      el('p', { class: 'notyet', id: 'season-not-yet' }, info.value?.plan
        ? 'This build has no festival plan reader, so the plan cannot be drawn.'
        : 'No plan: start the console with --plan FILE to see the season.'));
    return;
  }
  const plan = await get('/api/plan');
  const editor = el('div', { class: 'entryeditor', id: 'season-entry' });
  const findings = plan.findings.length
    ? el('ul', { class: 'findings' }, plan.findings.map((f) => el('li', { class: `finding ${f.severity}` },
      el('span', { class: `badge ${f.severity}` }, f.severity), fileLink(planFile, f.line, f.line ? `line ${f.line}` : 'whole file'), el('span', { class: 'message' }, f.message))))
    : el('p', { class: 'summary good' }, 'plan check finds nothing.');
  const ladders = plan.activities.filter((a) => a.ladder.length);
  root.replaceChildren(
    el('h2', {}, plan.title || 'Season', ' ', el('span', { class: 'at' }, plan.timeZone ? `(${plan.timeZone})` : '(the host\u2019s time zone)')),
    el('p', { class: 'hint' }, fileLink(planFile, 0, plan.path), ` \u2014 ${plan.days.length} days from ${plan.days[0]?.date ?? ''}. Click an activity to explain its texts.`),
    findings,
    el('div', { class: 'chartbox' }, calendar(plan, (activity) => entryEditor(activity, editor))),
    editor,
    el('h3', {}, 'Online ladder'),
    ladders.length ? el('div', { class: 'ladders' }, ladders.map(ladderChart)) : el('p', { class: 'hint' }, 'No online prize activity in the plan.'),
    el('h3', {}, 'Rates by day'),
    ratesByDay(plan));
}
