// The outside validators and runners, used as black boxes.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { peers } from './bundle.mjs';

export const swaggerParser = async () =>
  (await import(pathToFileURL(join(peers, '@apidevtools', 'swagger-parser', 'lib', 'index.js')).href)).default;

/** Runs a CLI from the peers' bin folder: {code, stdout, stderr}. */
export function runPeer(bin, args, options = {}) {
  return new Promise((resolve) => {
    execFile(join(peers, '.bin', bin), args, { maxBuffer: 64 << 20, ...options }, (err, stdout, stderr) =>
      resolve({ code: err ? (typeof err.code === 'number' ? err.code : 1) : 0, stdout, stderr }),
    );
  });
}

/** redocly lint with its structural ruleset; the answer fails on any error (warnings are printed only). */
export const redoclyLint = (files, cwd) => runPeer('redocly', ['lint', '--extends=minimal', '--format=stylish', ...files], { cwd });
