// Explain: a parameter, letter or dates text for an activity type, read by
// the module's own reader as one types; warnings in red.
import { el, call } from './app.js';

const types = [
  ['1', '1 FreshmanCardSystem'], ['2', '2 OnlinePrizeSystem'], ['3', '3 DailyLotterySystemNew'],
  ['5', '5 MultiPrizeSystem'], ['6', '6 AttriAchievePrizeSystem'], ['7', '7 BFActivitySystem'],
  ['8', '8 DatePrizeSystem'], ['DoubleExpSystem', 'DoubleExpSystem'],
];

export async function render(root, params) {
  const kind = el('select', { id: 'explain-kind', 'aria-label': 'What the text is' },
    ['param', 'letter', 'dates'].map((k) => el('option', { value: k }, k)));
  const type = el('select', { id: 'explain-type', 'aria-label': 'Activity type' },
    types.map(([value, label]) => el('option', { value }, label)));
  const text = el('textarea', { id: 'explain-text', class: 'oneline', spellcheck: 'false', 'aria-label': 'Text' });
  const out = el('div', { class: 'explanation', id: 'explanation' });
  kind.value = params.get('kind') ?? 'param';
  type.value = params.get('type') ?? '2';
  text.value = params.get('text') ?? 'ActiveTime,10|5001#ActiveTime,30|5002';
  let pending = 0;
  async function explain() {
    const ticket = ++pending;
    const answer = await call('POST', '/api/explain', { kind: kind.value, type: type.value, text: text.value });
    if (ticket !== pending) return;  // a newer text is on its way
    if (!answer.ok) {
      out.replaceChildren(el('p', { class: 'bad' }, answer.body.error));
      return;
    }
    out.replaceChildren(...answer.body.lines.map((line) => el('div', {
      class: /^\s*warning:/.test(line) ? 'line warning' : 'line',
    }, line || '\u00a0')));
  }
  let timer = null;
  const later = () => { clearTimeout(timer); timer = setTimeout(explain, 120); };
  for (const input of [kind, type]) input.addEventListener('change', explain);
  text.addEventListener('input', later);
  root.replaceChildren(el('h2', {}, 'Explain'),
    el('p', { class: 'hint' }, 'How the module of an activity type reads a text the server hands it, as you type.'),
    el('div', { class: 'row' }, el('label', {}, 'Text ', kind), el('label', {}, 'for type ', type)),
    text, out);
  await explain();
}
