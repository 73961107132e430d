// Lint: every finding of the resource folder, grouped by file, each a link
// that opens the file at its line; run again when a file changes on disk.
import { el, get, fileLink } from './app.js';

const pollMs = 2000;
let timer = null;
let stamp = null;

function findingItem(finding) {
  return el('li', { class: `finding ${finding.severity}` },
    el('span', { class: `badge ${finding.severity}` }, finding.severity),
    fileLink(finding.file, finding.line, finding.line ? `line ${finding.line}` : 'whole file'),
    el('span', { class: 'message' }, finding.message));
}

async function show(root) {
  const report = await get('/api/lint');
  stamp = report.stamp;
  const summary = report.errors === 0 && report.warnings === 0
    ? 'No errors, no warnings.'
    : `${report.errors} error${report.errors === 1 ? '' : 's'}, ${report.warnings} warning${report.warnings === 1 ? '' : 's'}.`;
  const files = report.files.map((entry) => el('section', { class: 'lintfile' },
    el('h3', {}, fileLink(entry.file, 0, entry.file),
      el('span', { class: entry.findings.length ? 'count bad' : 'count good' },
        entry.findings.length ? `${entry.findings.length} finding${entry.findings.length === 1 ? '' : 's'}` : 'clean')),
    entry.findings.length ? el('ul', { class: 'findings' }, entry.findings.map(findingItem)) : null));
  root.replaceChildren(
    el('h2', {}, 'Lint'),
    el('p', { class: report.errors ? 'summary bad' : 'summary good', id: 'lint-summary' },
      `${report.files.length} files checked: ${summary}`),
    el('p', { class: 'hint' }, 'Checked again whenever one of these files changes on disk.'),
    ...files);
}

export async function render(root) {
  await show(root);
  timer = setInterval(async () => {
    try {
      const now = await get('/api/stamp');
      if (now.stamp !== stamp) await show(root);
    } catch {
      // The next poll tries again.
    }
  }, pollMs);
}

export function leave() {
  clearInterval(timer);
  timer = null;
}
