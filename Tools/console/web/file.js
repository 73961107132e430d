// A file of the resource folder (or the plan) at a line, as text; with an
// editor whose save shows the findings and the change first and is refused
// when the new text has errors or the file changed on disk meanwhile.
import { el, call, get, info } from './app.js';

function numbered(text, mark) {
  const lines = text.split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return el('ol', { class: 'source' }, lines.map((line, index) => el('li', {
    id: `L${index + 1}`,
    class: index + 1 === mark ? 'marked' : null,
  }, line.replace(/\r$/, '') || '\u00a0')));
}

function findingList(findings) {
  if (!findings.length) return el('p', { class: 'summary good' }, 'The new text has no findings.');
  return el('ul', { class: 'findings' }, findings.map((f) => el('li', { class: `finding ${f.severity}` },
    el('span', { class: `badge ${f.severity}` }, f.severity),
    el('span', { class: 'where' }, f.line ? `line ${f.line}` : 'whole file'),
    el('span', { class: 'message' }, f.message))));
}

function diffView(diff) {
  if (!diff.length) return el('p', { class: 'hint' }, 'No change.');
  return el('pre', { class: 'diff' }, diff.map((d) => el('div', { class: `d${d.op === '+' ? 'add' : d.op === '-' ? 'del' : 'same'}` },
    `${d.op} ${String(d.op === '+' ? d.newLine : d.oldLine).padStart(4)}  ${d.text}`)));
}

export async function render(root, params) {
  const path = params.get('path');
  const line = Number(params.get('line') || 0);
  const file = await get(`/api/file?${new URLSearchParams({ path })}`);
  let version = file.version;
  const status = el('div', { class: 'status', id: 'save-status' });
  const review = el('div', { class: 'review' });
  const editor = el('textarea', { class: 'editor', spellcheck: 'false', id: 'editor', 'aria-label': 'File text' });
  editor.value = file.text;
  const editPanel = el('div', { class: 'editpanel', hidden: true });

  async function check() {
    const answer = await call('POST', '/api/file/check', { path, text: editor.value });
    if (!answer.ok) throw new Error(answer.body.error);
    review.replaceChildren(el('h3', {}, 'Findings'), findingList(answer.body.findings),
      el('h3', {}, 'Change'), diffView(answer.body.diff));
  }

  async function save() {
    const answer = await call('POST', '/api/file/save', { path, text: editor.value, version });
    review.replaceChildren(el('h3', {}, 'Findings'), findingList(answer.body.findings ?? []),
      el('h3', {}, 'Change'), diffView(answer.body.diff ?? []));
    status.className = answer.ok ? 'status good' : 'status bad';
    status.textContent = answer.ok ? answer.body.message : `Refused: ${answer.body.message ?? answer.body.error}`;
    if (answer.ok) version = answer.body.version;
  }

  const readOnly = info.value?.readOnly;
  editPanel.append(editor, el('div', { class: 'buttons' },
    el('button', { type: 'button', id: 'review', onclick: () => check().catch((e) => { status.textContent = e.message; }) }, 'Review change'),
    el('button', { type: 'button', id: 'save', class: 'primary', onclick: () => save() }, 'Save')),
  status, review);
  const viewer = numbered(file.text, line);
  root.replaceChildren(
    el('h2', {}, path === '@plan' ? 'Plan' : path, line ? el('span', { class: 'at' }, ` line ${line}`) : null),
    el('div', { class: 'buttons' },
      el('a', { href: '#lint' }, '\u2190 Lint'),
      readOnly ? el('span', { class: 'hint' }, 'read-only console: no saving')
        : el('button', { type: 'button', id: 'edit', onclick: () => { editPanel.hidden = false; viewer.hidden = true; editor.focus(); } }, 'Edit')),
    viewer, editPanel);
  if (line) document.getElementById(`L${line}`)?.scrollIntoView({ block: 'center' });
}
