// JUnit XML of a run: one suite per result, one case per test (or one for the request itself).
import type { RunRecord, RunResult } from '../types';
import { isSuccessStatus, iterationCountOf, junitSeconds, requestNameOf, runTotals, statusOf, testsOf, timeOf } from './format';
import { joinPieces } from './slices';

// Characters XML 1.0 cannot hold at all (most C0 controls, lone surrogates, U+FFFE/U+FFFF).
const NOT_XML = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;

// Quick checks first: most texts need neither step. (Surrogates send a text to the full check.)
const MAYBE_NOT_XML = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD]/;
const SPECIAL = /[&<>"']/;

export function xmlText(value: unknown): string {
  let s = String(value ?? '');
  if (MAYBE_NOT_XML.test(s)) s = s.replace(NOT_XML, '');
  if (!SPECIAL.test(s)) return s;
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&apos;');
}

interface Suite {
  tests: number;
  failures: number;
}

function suiteCounts(r: RunResult): Suite {
  const tests = testsOf(r);
  let failures = tests.filter((t) => !t.passed).length;
  if (tests.length === 0 && !r.skipped && !isSuccessStatus(statusOf(r))) failures += 1;
  return { tests: Math.max(1, tests.length), failures };
}

export function buildJUnitReport(run: RunRecord): string {
  return joinPieces(junitPieces(run), '\n');
}

/** The document's lines, to be joined by newlines; the suites' counts come first, in a pass of
 * their own (`null` marks where that pass may pause). */
export function* junitPieces(run: RunRecord): Generator<string | null, void, undefined> {
  const results = run.results ?? [];
  const multi = iterationCountOf(run) > 1;
  const counts: Suite[] = [];
  for (const r of results) {
    counts.push(suiteCounts(r));
    yield null;
  }
  const tests = counts.reduce((n, c) => n + c.tests, 0);
  const failures = counts.reduce((n, c) => n + c.failures, 0);
  const out: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<testsuites name="${xmlText(run.collectionName)}" tests="${tests}" failures="${failures}" time="${junitSeconds(runTotals(results).timeMs)}">`,
  ];
  for (let i = 0; i < results.length; i++) {
    const r = results[i]!;
    const name = requestNameOf(r);
    const suiteName = multi ? `${name} [Iteration ${(Number(r.iterationIndex) || 0) + 1}]` : name;
    const time = timeOf(r);
    const classname = xmlText(`${run.collectionName}.${name}`);
    out.push(`    <testsuite name="${xmlText(suiteName)}" tests="${counts[i]!.tests}" failures="${counts[i]!.failures}" time="${junitSeconds(time)}">`);
    const caseTests = testsOf(r);
    if (caseTests.length > 0) {
      const each = junitSeconds(time / caseTests.length);
      for (const t of caseTests) {
        const open = `      <testcase name="${xmlText(t.name)}" classname="${classname}" time="${each}"`;
        if (t.passed) {
          out.push(`${open}/>`);
        } else {
          const error = t.error ?? '';
          out.push(`${open}>`);
          out.push(`        <failure message="${xmlText(error || 'Assertion failed')}" type="AssertionError">${xmlText(error)}</failure>`);
          out.push('      </testcase>');
        }
      }
    } else {
      const open = `      <testcase name="${xmlText(name)}" classname="${classname}" time="${junitSeconds(time)}"`;
      const status = statusOf(r);
      if (r.skipped) {
        out.push(`${open}>`, '        <skipped/>', '      </testcase>');
      } else if (!isSuccessStatus(status)) {
        const text = `HTTP ${status} ${r.response?.statusText ?? ''}`.trimEnd();
        out.push(`${open}>`, `        <failure message="${xmlText(text)}" type="HttpError">${xmlText(text)}</failure>`, '      </testcase>');
      } else {
        out.push(`${open}/>`);
      }
    }
    out.push('    </testsuite>');
    // One result's lines at a time.
    yield* out;
    out.length = 0;
  }
  yield* [...out, '</testsuites>', ''];
}
