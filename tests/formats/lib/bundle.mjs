// Builds a TypeScript entry of the page's modules into one node module (vite's server build, every
// dependency inlined) and imports it. Used by the format suites and the import/export benchmarks.
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { loadPageBundle } from '../../lib/pageBundle.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = join(here, '..', '..', '..');
export const peers = join(repo, 'tests', 'peers', 'node_modules');

export const loadBundle = (entry = join(here, 'entry.ts')) => loadPageBundle(entry);

/** The yaml library the page bundles (same files), for anchors and YAML copies of fixtures. */
export const loadYaml = () => import(pathToFileURL(join(repo, 'ui', 'node_modules', 'yaml', 'dist', 'index.js')).href);
