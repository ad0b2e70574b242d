import { minifySync } from 'vite';
import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// Library chunks that the entry page preloads, in the order its <link rel="modulepreload"> tags take.
// A group only becomes a chunk when one of its libraries is in the build.
const VENDOR_GROUPS: { name: string; test: RegExp }[] = [
  {
    name: 'utils-vendor',
    // Also the libraries that the main module and the feature modules share (React, the state
    // library, the JSX runtime, the icon factory), so that they do not become chunks of their own.
    test: /node_modules[\\/](uuid|url-parse|querystringify|requires-port|punycode|comlink|jsep|jsonpath-plus|yaml|react|react-dom|scheduler|react-redux|redux|@reduxjs|reselect|immer|redux-thunk|use-sync-external-store|sonner|@tanstack|react-resizable-panels)[\\/]|rolldown[:\\/]runtime|node_modules[\\/]react[\\/](jsx-runtime|cjs[\\/]react-jsx-runtime)|node_modules[\\/]lucide-react[\\/]dist[\\/]esm[\\/](createLucideIcon|Icon|defaultAttributes|shared|context)/,
  },
  { name: 'pdf-vendor', test: /node_modules[\\/](jspdf|fflate|fast-png|iobuffer|pako)[\\/]/ },
  { name: 'db-vendor', test: /node_modules[\\/]dexie[\\/]/ },
  { name: 'graphql-vendor', test: /node_modules[\\/]graphql[\\/]/ },
  { name: 'codemirror-langs', test: /node_modules[\\/](@codemirror|@lezer|crelt|style-mod|w3c-keyname|@marijn)[\\/]/ },
];
const PRELOAD_ORDER = VENDOR_GROUPS.map((g) => g.name);

/** Puts the entry page's module preloads in the fixed order above; others keep theirs after them. */
function orderedPreloads(): Plugin {
  return {
    name: 'tolvek-ordered-preloads',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const re = /[ \t]*<link rel="modulepreload"[^>]*>\n?/g;
        const links = html.match(re) ?? [];
        if (links.length < 2) return html;
        const rank = (l: string) => {
          const i = PRELOAD_ORDER.findIndex((n) => l.includes(`/${n}-`));
          return i < 0 ? PRELOAD_ORDER.length : i;
        };
        const sorted = [...links].sort((a, b) => rank(a) - rank(b));
        let k = 0;
        return html.replace(re, () => sorted[k++]!);
      },
    },
  };
}

/** chai's one-file bundle without its `assert` interface; throws when chai's layout changes. */
function withoutAssert(code: string): string {
  const START = '// lib/chai/interface/assert.js';
  const END = '// lib/chai.js';
  const start = code.indexOf(START);
  const end = code.indexOf(END);
  if (start < 0 || end < start) throw new Error('chai: the assert interface was not found where expected');
  return `${code.slice(0, start)}var assert = void 0;\n${code.slice(end)}`;
}

/**
 * tough-cookie's public-suffix list (psl) is built on first use rather than as the page loads: the
 * cookie jar sits in the store, so the library loads before the first paint, but it needs the list
 * only when it matches or stores cookies.
 */
function pslOnFirstUse(): Plugin {
  const shim = fileURLToPath(new URL('./src/model/pslOnFirstUse.cjs', import.meta.url));
  return {
    name: 'tolvek-psl-on-first-use',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source === 'psl' && importer && /[\\/]node_modules[\\/]tough-cookie[\\/]/.test(importer)) return shim;
      return null;
    },
  };
}

/**
 * chai's one-file bundle in the script workers without its `assert` interface: scripts get only
 * `expect`, and the interface's few hundred functions were parsed and built by every fresh worker.
 * Fails the build when chai's layout changes, rather than leaving the interface in unnoticed.
 */
export function chaiExpectOnly(): Plugin {
  return {
    name: 'tolvek-chai-expect-only',
    transform(code, id) {
      if (!/[\\/]node_modules[\\/]chai[\\/]index\.js$/.test(id)) return null;
      return { code: withoutAssert(code), map: null };
    },
  };
}

export const LAZY_CHAI = 'virtual:lazy-chai';

/**
 * chai's code with each character past ASCII written as its \u escape (a few "…" in its plain
 * template literals, where the escape reads the same). A single such character made the engine
 * decode the whole worker bundle to two-byte text and parse it as such in every fresh worker.
 * Fails the build on a tagged template, whose raw text an escape would change.
 */
export function asciiOnly(code: string): string {
  if (/[\w$)\]]\s*`[^`]*[^\x00-\x7f]/.test(code)) throw new Error('chai: a tagged template holds a character past ASCII');
  return code.replace(/[^\x00-\x7f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/**
 * `loadChai()` from LAZY_CHAI: chai (expect-only) kept as text and compiled on the first call.
 * Building chai's Assertion with its hundreds of properties is most of a fresh test worker's own
 * start, and the common script never needs it: the response checks and the scripts' expect pass
 * their simple steps without chai and ask for it only for the rest or to word a failure. As text,
 * the worker's parser only scans one string literal, where chai's code in an uncalled function
 * would still be checked token by token in every worker.
 * Fails the build when chai's export list is not where expected.
 */
export function lazyChai(): Plugin {
  const resolved = '\0' + LAZY_CHAI;
  return {
    name: 'tolvek-lazy-chai',
    resolveId: (id) => (id === LAZY_CHAI ? resolved : null),
    load(id) {
      if (id !== resolved) return null;
      const code = withoutAssert(readFileSync(createRequire(import.meta.url).resolve('chai'), 'utf8'));
      const exports = code.lastIndexOf('\nexport {');
      if (exports < 0 || !/^\nexport \{[\s\w,]*\};?\s*$/.test(code.slice(exports))) throw new Error('chai: its export list was not found where expected');
      // One function, so that the minifier may rename chai's names; `__name` as in the workers' build.
      const source = `function chai() {\n${code.slice(0, exports)}\nreturn { expect, AssertionError };\n}`;
      const min = minifySync('chai.js', source, { compress: { treeshake: { manualPureFunctions: ['__name'] } }, mangle: true });
      if (min.errors.length) throw new Error(`chai: ${min.errors[0]!.message}`);
      return [
        // Strict, as chai's module was; ASCII only (see asciiOnly).
        `const source = ${JSON.stringify(asciiOnly('"use strict";\n' + min.code + '\nreturn chai();'))};`,
        'let chai;',
        'export function loadChai() {',
        '  return chai ??= new Function(source)();',
        '}',
      ].join('\n');
    },
  };
}

export default defineConfig({
  base: './',
  // lazyChai answers one id only; it is here for the unit tests, which load the workers' modules.
  plugins: [react(), orderedPreloads(), lazyChai(), pslOnFirstUse()],
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
    // One stylesheet for the whole page: layout, themes and font faces.
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: VENDOR_GROUPS.map((g) => ({ name: g.name, test: g.test, priority: 10 })),
        },
        // The one stylesheet is named after the entry, like the main module.
        assetFileNames: (info) => (info.names?.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]'),
      },
    },
  },
  worker: {
    format: 'es',
    plugins: () => [chaiExpectOnly(), lazyChai()],
    rolldownOptions: {
      // chai's published bundle names each of its functions again through its `__name` helper as it
      // loads: some 170 property definitions in every fresh script worker. Those calls are dropped;
      // chai never reads the names (its AssertionError names itself), and no other library of the
      // workers has the helper.
      treeshake: { manualPureFunctions: ['__name'] },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    // Script reads the theme files as text (their colours for the previews and the editors); other
    // style sheets stay unprocessed in tests.
    css: { include: [/[\\/]styles[\\/]themes[\\/][\w-]+\.css\?raw$/] },
    // Tests stand the native side in on window.desktopAPI; this routes the page's bridge object to it.
    setupFiles: ['src/bridge/desktopApi.test-support.ts'],
    // jsdom suites that render whole dialogs can take seconds on a loaded machine.
    testTimeout: 20000,
  },
});
