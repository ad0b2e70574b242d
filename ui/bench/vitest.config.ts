import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Runs the store benchmark: cd ui && npx vitest run --config bench/vitest.config.ts
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['bench/store-bench.ts', 'bench/curl-bench.ts'],
    testTimeout: 600_000,
  },
});
