// Season: the festival plan on a calendar. It needs the plan reader, which
// this build does not have yet; the view says so instead of guessing.
import { el, info } from './app.js';

export async function render(root) {
  const plan = info.value?.plan;
  root.replaceChildren(el('h2', {}, 'Season'),
    el('p', { class: 'notyet', id: 'season-not-yet' },
      'Not in this build yet: the season calendar shows the festival plan (--plan FILE), and this build has no plan reader.'),
    plan ? el('p', { class: 'hint' }, 'Plan given: ', plan) : el('p', { class: 'hint' }, 'No plan was given.'));
}
