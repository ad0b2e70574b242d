// Reads dependency-cruiser's JSON of the sources with each feature collapsed to one module (stdin)
// and fails on any circle of features. The cruiser marks circles before it collapses, so a circle
// that runs through different files of each feature (one of its steps a lazy import) would pass
// its own rule unseen.
import { readFileSync } from 'node:fs';

const FEATURE = /^src\/features\/[^/]+$/;
const TEST = /\.test(-support)?\.tsx?$/;
const { modules, summary } = JSON.parse(readFileSync(0, 'utf8'));
// The cruiser's own verdict on the collapsed graph counts too (the pipe hides its exit status).
for (const v of summary?.violations ?? []) console.error(`${v.rule?.name}: ${v.from} -> ${v.to}`);
const failed = (summary?.violations ?? []).length > 0;
const edges = new Map();
for (const m of modules) {
  if (!FEATURE.test(m.source)) continue;
  const to = m.dependencies.map((d) => d.resolved).filter((r) => FEATURE.test(r) && r !== m.source && !TEST.test(r));
  edges.set(m.source, [...new Set(to)].sort());
}

const circles = [];
const state = new Map(); // undefined: not seen, 1: on the path, 2: done
const path = [];
function visit(node) {
  state.set(node, 1);
  path.push(node);
  for (const next of edges.get(node) ?? []) {
    if (state.get(next) === 1) circles.push([...path.slice(path.indexOf(next)), next]);
    else if (!state.has(next)) visit(next);
  }
  path.pop();
  state.set(node, 2);
}
for (const node of [...edges.keys()].sort()) if (!state.has(node)) visit(node);

const short = (p) => p.replace('src/features/', '');
for (const c of circles) console.error(`feature circle: ${c.map(short).join(' -> ')}`);
if (circles.length || failed) process.exit(1);
console.log(`no feature circle (${edges.size} features)`);
