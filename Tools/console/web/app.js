// The console's frame: the API helper, a DOM builder that writes text and
// never markup, and the router that shows one view per address (#lint,
// #file?path=Gift.ini&line=4, ...).
import * as season from './season.js';
import * as lottery from './lottery.js';
import * as lint from './lint.js';
import * as file from './file.js';
import * as explain from './explain.js';
import * as timeline from './timeline.js';
import * as soak from './soak.js';

const views = { season, lottery, lint, file, explain, timeline, soak };

// Calls the JSON API. Answers {status, body}; throws only when the server
// cannot be reached.
export async function call(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = null;
  try {
    data = await response.json();
  } catch {
    data = { error: `HTTP ${response.status}` };
  }
  return { status: response.status, ok: response.ok, body: data };
}

export async function get(path) {
  const answer = await call('GET', path);
  if (!answer.ok) throw new Error(answer.body.error || `HTTP ${answer.status}`);
  return answer.body;
}

// el('div', {class: 'x', onclick: f}, 'text', child, ...): text children
// become text nodes, so nothing from a file is ever read as markup.
export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key === 'class') node.className = value;
    else node.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

const svgNamespace = 'http://www.w3.org/2000/svg';
export function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null) continue;
    if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// The address of a file at a line, for links from every view.
export function fileLink(path, line, label) {
  const query = new URLSearchParams({ path });
  if (line) query.set('line', line);
  return el('a', { href: `#file?${query}`, class: 'filelink' }, label ?? (line ? `${path}:${line}` : path));
}

export function showProblem(message) {
  const box = document.getElementById('problem');
  box.textContent = message || '';
  box.hidden = !message;
}

export const info = { value: null };
let current = null;

async function route() {
  const [name, query] = (location.hash.slice(1) || 'season').split('?');
  const view = views[name] ?? views.season;
  for (const link of document.querySelectorAll('#views a')) {
    link.classList.toggle('active', link.dataset.view === name);
  }
  if (current?.leave) current.leave();
  current = view;
  showProblem('');
  const root = document.getElementById('view');
  root.replaceChildren();
  root.dataset.view = name;
  try {
    await view.render(root, new URLSearchParams(query ?? ''));
  } catch (error) {
    showProblem(String(error.message ?? error));
  }
}

async function start() {
  try {
    info.value = await get('/api/info');
    document.getElementById('folder').textContent = info.value.resources;
    document.getElementById('mode').textContent = info.value.readOnly ? 'read-only' : '';
  } catch (error) {
    showProblem(`The console does not answer: ${error.message}`);
    return;
  }
  window.addEventListener('hashchange', route);
  await route();
}

start();
