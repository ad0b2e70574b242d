// Texts of the history and results: durations, sizes, badges.
import type { RunOptions, RunRecord, RunResult } from './types';
import { isSuccess } from './engine/category';

/** 0 → "0ms"; under a second "<n>ms"; else "<s>s" and " <ms>ms" when the rest is not 0. */
export function formatDuration(ms: number): string {
  const n = Math.max(0, Math.round(ms || 0));
  if (n < 1000) return `${n}ms`;
  const s = Math.floor(n / 1000);
  const rest = n % 1000;
  return rest === 0 ? `${s}s` : `${s}s ${rest}ms`;
}

// A locale date text is slow to make (each call builds a date formatter): made once per run date,
// so the history and the results header do not make it again each time the view opens.
const localeTexts = new WeakMap<Date, string>();

export function localeWhen(d: Date): string {
  let text = localeTexts.get(d);
  if (text === undefined) {
    text = d.toLocaleString();
    localeTexts.set(d, text);
  }
  return text;
}

export const kb = (bytes: number): string => `${((bytes || 0) / 1024).toFixed(2)} KB`;

export interface RunCounts {
  passed: number;
  failed: number;
  totalTime: number;
  totalSize: number;
}

export function runCounts(results: RunResult[]): RunCounts {
  let passed = 0;
  let totalTime = 0;
  let totalSize = 0;
  for (const r of results) {
    if (isSuccess(r.response?.status)) passed++;
    totalTime += r.response?.time ?? 0;
    totalSize += r.response?.size ?? 0;
  }
  return { passed, failed: results.length - passed, totalTime, totalSize };
}

export function optionBadges(run: Pick<RunRecord, 'options' | 'iterationCount' | 'dataFileInfo'>): string[] {
  const o: RunOptions = run.options;
  const out = [o.delayMs > 0 ? `${o.delayMs}ms delay` : 'No delay', o.retryCount > 0 ? `${o.retryCount}x retry (${o.retryDelayMs}ms)` : 'No retry'];
  if (o.stopOnFailure) out.push('Stop on failure');
  if (run.dataFileInfo) out.push(`${run.iterationCount} iterations · ${run.dataFileInfo.name}`);
  return out;
}

export function testCounts(r: RunResult): { passed: number; failed: number } | null {
  const tests = r.testResults?.tests ?? [];
  if (tests.length === 0) return null;
  const passed = tests.filter((t) => t.passed).length;
  return { passed, failed: tests.length - passed };
}
