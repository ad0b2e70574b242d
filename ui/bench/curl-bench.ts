// cURL parser throughput: 10,000 commands of the shapes shells and browsers write.
// Run: cd ui && npx vitest run --config bench/vitest.config.ts bench/curl-bench.ts
import { test } from 'vitest';
import { parseCurlCommand } from '../src/features/import-export/curl';

const shapes = [
  "curl 'https://api.example.test/v2/users?page=2&per_page=50' -H 'Accept: application/json' -H 'Authorization: Bearer eyJhbGciOi.x.y'",
  `curl 'https://shop.example.test/graphql' -H 'content-type: application/json' -H 'origin: https://shop.example.test' -H 'referer: https://shop.example.test/cart' -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64)' --data-raw '{"operationName":"Cart","variables":{"id":"c-1"},"query":"query Cart($id: ID!) { cart(id: $id) { id total } }"}' --compressed`,
  "curl -X POST https://forms.example.test/submit \\\n  -d 'name=Ada%20Lovelace' \\\n  -d 'lang=en' \\\n  -u admin:secret",
  "curl -F 'file=@photo.jpg' -F 'caption=hello' https://upload.example.test/v1/files",
];

test('parses 10,000 commands', () => {
  const runs: number[] = [];
  for (let r = 0; r < 5; r++) {
    const t0 = performance.now();
    for (let i = 0; i < 10_000; i++) parseCurlCommand(shapes[i % shapes.length]);
    runs.push(performance.now() - t0);
  }
  runs.sort((a, b) => a - b);
  console.log(`cURL parser: 10,000 commands, median of 5 runs ${runs[2].toFixed(1)} ms (target <= 1000 ms)`);
});
