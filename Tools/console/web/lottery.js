// Lottery: the level table as a grid of levels by grades, identical levels
// in one band; the two draws' grade chances as stacked bars; everything
// lint finds in the lottery files in red, at its file and line.
import { el, get, svg, fileLink, info } from './app.js';

const gradeColours = ['#4e79a7', '#59a14f', '#edc948', '#e15759', '#b07aa1', '#76b7b2'];
// Weights are single-precision in the module: shown as written.
const weightText = (weight) => String(Number(weight.toPrecision(6)));
const colour = (grade) => gradeColours[(grade - 1 + gradeColours.length) % gradeColours.length];

function levelsLabel(levels) {
  return levels.length === 1 ? `level ${levels[0]}` : `levels ${levels[0]}\u2013${levels[levels.length - 1]}`;
}

function drawBar(title, grades) {
  const width = 560;
  const height = 34;
  let x = 0;
  const parts = [];
  for (const g of grades) {
    const w = g.probability * width;
    parts.push(svg('rect', { x, y: 0, width: Math.max(w, 0), height, fill: colour(g.grade) },
      svg('title', {}, `grade ${g.grade}: ${(g.probability * 100).toFixed(2)}% (weight ${weightText(g.weight)}, ${g.outcomes} of 32768 outcomes)`)));
    const label = `grade ${g.grade} ${(g.probability * 100).toFixed(1)}%`;
    // Only where the label fits; the legend beside the bar names every grade.
    if (w > label.length * 7.2 + 12) parts.push(svg('text', { x: x + 6, y: 22, class: 'barlabel' }, label));
    x += w;
  }
  const legend = el('div', { class: 'drawlegend' }, grades.map((g) => {
    const swatch = el('span', { class: 'swatch' });
    swatch.style.background = colour(g.grade);
    return el('span', { class: g.outcomes === 0 && g.weight > 0 ? 'bad' : null }, swatch,
      `grade ${g.grade}: ${(g.probability * 100).toFixed(2)}% (weight ${weightText(g.weight)})`);
  }));
  return el('div', { class: 'drawbar' }, el('div', { class: 'drawtitle' }, title),
    svg('svg', { viewBox: `0 0 ${width} ${height}`, width, height, role: 'img', 'aria-label': title }, parts), legend);
}

export async function render(root) {
  const data = await get('/api/lottery');
  const flagged = new Map();
  for (const finding of data.findings) {
    if (finding.file === data.tableFile && finding.line) {
      flagged.set(finding.line, [...(flagged.get(finding.line) ?? []), finding]);
    }
  }
  const grades = [...new Set(data.bands.flatMap((b) => b.grades.map((g) => g.grade)))].sort((a, b) => a - b);
  const head = el('tr', {}, el('th', {}, 'Levels'), grades.map((g) => el('th', {},
    el('span', { class: 'swatch', 'data-grade': g }), `grade ${g}`)));
  const rows = data.bands.map((band) => el('tr', { class: flagged.has(band.line) ? 'flagged' : null },
    el('th', { class: 'band' }, fileLink(data.tableFile, band.line, levelsLabel(band.levels))),
    grades.map((grade) => {
      const entry = band.grades.find((g) => g.grade === grade);
      if (!entry) return el('td', { class: 'empty' }, 'no rows');
      const problems = flagged.get(entry.line) ?? [];
      return el('td', { class: problems.length ? 'flagged' : null, title: problems.map((p) => p.message).join('\n') || null },
        el('div', { class: 'cellhead' }, `${entry.rows} row${entry.rows === 1 ? '' : 's'} of ${entry.count}`,
          fileLink(data.tableFile, entry.line, `:${entry.line}`)),
        el('div', { class: 'chips' }, entry.candidates.map((id) => el('span', { class: id === 0 ? 'chip bad' : 'chip' }, String(id)))));
    })));
  const findings = data.findings.length
    ? el('ul', { class: 'findings' }, data.findings.map((f) => el('li', { class: `finding ${f.severity}` },
      el('span', { class: `badge ${f.severity}` }, f.severity), fileLink(f.file, f.line), el('span', { class: 'message' }, f.message))))
    : el('p', { class: 'summary good' }, 'Lint finds nothing in the lottery files.');
  for (const swatch of [...head.querySelectorAll('.swatch')]) swatch.style.background = colour(Number(swatch.dataset.grade));
  root.replaceChildren(
    el('h2', {}, 'Lottery'),
    findings,
    el('h3', {}, 'Draws'),
    drawBar('Free draw [Lottery_First]', data.freeDraw),
    drawBar('Ticket draw [Lottery_Second]', data.ticketDraw),
    el('p', { class: data.refreshCoin > 0 ? 'hint' : 'bad' },
      data.refreshCoin > 0 ? `A new prize list costs ${data.refreshCoin} (capital type 0).` : 'A new prize list costs nothing: refalshCoin is missing, 0 or negative.',
      ' Tickets: ', data.tickets.length ? data.tickets.join(', ') : 'none', '. ', fileLink(data.drawFile, 0)),
    el('h3', {}, 'Prize table'),
    el('p', { class: 'hint' }, 'Each row of a prize list takes one candidate of its grade at random. Levels with the same grades share one band.'),
    el('table', { class: 'grid', id: 'lottery-grid' }, el('thead', {}, head), el('tbody', {}, rows)),
    el('h3', {}, 'Chance of each item'),
    info.value?.itemOdds ? oddsView(data) : el('p', { class: 'notyet', id: 'odds-not-yet' },
      'Not in this build yet: the exact chance of each item for a level (over the making of the prize list and the draw) comes with the odds of simulate-lottery, which this build does not have.'));
}

// Each item's exact chance for a level, free and ticket draw side by side,
// items grouped by grade; what cannot be given in red.
function oddsView(data) {
  const levels = data.bands.flatMap((band) => band.levels);
  const select = el('select', { id: 'odds-level', 'aria-label': 'Level' }, levels.map((level) => el('option', { value: level }, `level ${level}`)));
  const chart = el('div', { class: 'odds', id: 'odds-chart' });
  async function show() {
    const [free, ticket] = await Promise.all([
      get(`/api/lottery/odds?level=${select.value}&ticket=0`),
      get(`/api/lottery/odds?level=${select.value}&ticket=1`)]);
    const key = (item) => `${item.grades.join('+')}:${item.itemId}:${item.givesNothing}`;
    const rows = new Map();
    for (const [draw, answer] of [['free', free], ['ticket', ticket]]) {
      for (const item of answer.items) {
        const row = rows.get(key(item)) ?? { item, free: 0, ticket: 0 };
        row[draw] = item.probability;
        rows.set(key(item), row);
      }
    }
    const sorted = [...rows.values()].sort((a, b) => (a.item.grades[0] ?? 0) - (b.item.grades[0] ?? 0) || a.item.itemId - b.item.itemId);
    const most = Math.max(...sorted.flatMap((r) => [r.free, r.ticket]), 1e-9);
    const bar = (value, grade, draw) => {
      const fill = el('span', { class: `oddsbar ${draw}` });
      fill.style.width = `${(value / most) * 100}%`;
      fill.style.background = colour(grade);
      return el('div', { class: 'oddscell' }, el('div', { class: 'oddstrack' }, fill), el('span', { class: 'oddsvalue' }, `${(value * 100).toFixed(3)}%`));
    };
    chart.replaceChildren(el('table', { class: 'oddstable' },
      el('thead', {}, el('tr', {}, el('th', {}, 'grade'), el('th', {}, 'item'), el('th', {}, 'free draw'), el('th', {}, 'ticket draw'))),
      el('tbody', {}, sorted.map((row) => {
        const grade = row.item.grades[0] ?? 0;
        const name = row.item.givesNothing ? 'nothing (no row of the grade)' : String(row.item.itemId);
        return el('tr', { class: row.item.cannotBeGiven ? 'flagged' : null },
          el('td', {}, row.item.grades.join(', ')),
          el('td', { class: row.item.cannotBeGiven ? 'bad' : null }, name, row.item.cannotBeGiven ? ' — cannot be given' : ''),
          el('td', {}, bar(row.free, grade, 'free')), el('td', {}, bar(row.ticket, grade, 'ticket')));
      }))));
  }
  select.addEventListener('change', show);
  show();
  return el('div', {}, el('div', { class: 'row' }, el('label', {}, 'For a player of ', select),
    el('span', { class: 'hint' }, 'exact, over the making of the prize list and the draw together')), chart);
}
