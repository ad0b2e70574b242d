// Request composition against a plain Map-based replace of the same texts (the anchor), the 16 MiB
// expansion guard against a reference bomb, and JSON Auto format against JSON.stringify(JSON.parse()).
// Run: node bench/ui_compose_bench.mjs [runs]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadPageBundle } from '../tests/lib/pageBundle.mjs';

const RUNS = Number(process.argv[2] ?? 30);
const here = dirname(fileURLToPath(import.meta.url));
const m = await loadPageBundle(join(here, 'ui_compose_entry.ts'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const time = (fn) => {
  const t = performance.now();
  fn();
  return performance.now() - t;
};
const timeAsync = async (fn) => {
  const t = performance.now();
  await fn();
  return performance.now() - t;
};

// 200 variables, 50 params, 50 headers, a 1 MiB JSON body holding 1,000 references.
const variables = Array.from({ length: 200 }, (_, i) => ({ id: `v${i}`, key: `var${i}`, value: `value-${i}`, enabled: true }));
const environment = { id: 'e', name: 'e', variables };
const row = (k, v, i) => ({ id: `${k}${i}`, key: `${k}${i}`, value: v, enabled: true });
const parts = [];
let size = 0;
for (let i = 0; size < 1024 * 1024; i++) {
  const p = i < 1000 ? `{"id":${i},"ref":"{{var${i % 200}}}","pad":"${'x'.repeat(900)}"}` : `{"id":${i},"pad":"${'y'.repeat(900)}"}`;
  parts.push(p);
  size += p.length + 1;
}
const bodyText = '[' + parts.join(',') + ']';
const request = {
  id: 'r', name: 'r', method: 'POST', url: 'https://{{var1}}/api/{{var2}}',
  params: Array.from({ length: 50 }, (_, i) => row('p', `{{var${i}}}`, i)),
  headers: Array.from({ length: 50 }, (_, i) => row('X-H', `{{var${i + 50}}}`, i)),
  body: { type: 'raw', subType: 'json', content: bodyText },
  auth: { type: 'bearer', bearer: { token: '{{var9}}' } },
};
const texts = [request.url, ...request.params.map((r) => r.value), ...request.headers.map((r) => r.value), bodyText, request.auth.bearer.token];
const anchor = () => {
  const map = new Map(variables.map((v) => [v.key, v.value]));
  return texts.map((t) => t.replace(/\{\{([^}]+)\}\}/g, (all, n) => map.get(n.trim()) ?? all));
};

const composeTimes = [];
const anchorTimes = [];
for (let i = 0; i < RUNS + 3; i++) {
  const c = await timeAsync(() => m.composeRequest(request, environment, [], { globalVariables: [] }, {}));
  const a = time(anchor);
  if (i >= 3) {
    composeTimes.push(c);
    anchorTimes.push(a);
  }
}
console.log(`compose request (50 params, 50 headers, 200 variables, 1 MiB body, 1,000 refs): median ${median(composeTimes).toFixed(2)} ms`);
console.log(`anchor Map replace of the same texts: median ${median(anchorTimes).toFixed(2)} ms   ratio ${(median(composeTimes) / median(anchorTimes)).toFixed(2)}`);

// The bomb: three variables, 1,000 references each.
const bomb = { variables: [
  { id: 'a', key: 'a', value: '{{b}}'.repeat(1000), enabled: true },
  { id: 'b', key: 'b', value: '{{c}}'.repeat(1000), enabled: true },
  { id: 'c', key: 'c', value: 'x'.repeat(1000), enabled: true },
] };
global.gc?.();
const heapBefore = process.memoryUsage().heapUsed;
let message = '';
let peak = heapBefore;
const bombTimes = [];
for (let i = 0; i < 5; i++) {
  bombTimes.push(
    time(() => {
      try {
        m.resolveVariables('{{a}}', bomb, [], { globalVariables: [] });
      } catch (e) {
        message = e.message;
      }
    }),
  );
  peak = Math.max(peak, process.memoryUsage().heapUsed);
}
console.log(`expansion bomb (3 variables x 1,000 refs): "${message}" after median ${median(bombTimes).toFixed(1)} ms, heap growth ${((peak - heapBefore) / 1048576).toFixed(1)} MiB`);

// Auto format of a 5 MiB JSON text.
const big = JSON.stringify(Array.from({ length: 60000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ['a', 'b', 'c'], price: i + 0.5, nested: { ok: true, n: null } })));
const fmt = [];
const std = [];
for (let i = 0; i < 7; i++) {
  fmt.push(time(() => m.formatJson(big, 2)));
  std.push(time(() => JSON.stringify(JSON.parse(big), null, 2)));
}
console.log(`Auto format ${(big.length / 1048576).toFixed(1)} MiB JSON: median ${median(fmt).toFixed(1)} ms; JSON.stringify(JSON.parse()) ${median(std).toFixed(1)} ms   ratio ${(median(fmt) / median(std)).toFixed(2)}`);
