// The part of a stored result the view keeps in memory for every row: what the results list, the
// counts and the reports read. Headers, bodies, timings and script logs stay in the run store, where
// the details panel reads them by the result's id, so a run of 10,000 requests stays small.
import type { RunResponse, RunResult, TestScriptResult } from './types';

// Each result read back from the store brings its own copy of every text. Those that repeat from
// result to result (methods, status texts, categories, test names) are kept once.
const SHARED_LIMIT = 1024;
const shared = new Map<string, string>();

function once<T>(text: T): T {
  if (typeof text !== 'string') return text;
  const kept = shared.get(text);
  if (kept !== undefined) return kept as T;
  if (shared.size < SHARED_LIMIT) shared.set(text, text);
  return text;
}

// What a summary holds in place of headers and logs: one empty value for all of them.
const NO_HEADERS = Object.freeze({}) as RunResponse['headers'];
const NO_LOGS = Object.freeze([]) as unknown as string[];

export function summarizeResult(r: RunResult): RunResult {
  const req = r.request;
  const out: RunResult = {
    requestId: r.requestId,
    request: req ? { id: req.id === r.requestId ? r.requestId : req.id, name: req.name, method: once(req.method), url: req.url } : (req as never),
    response: r.response
      ? { status: r.response.status, statusText: once(r.response.statusText), time: r.response.time, size: r.response.size, headers: NO_HEADERS, body: null }
      : null,
    summary: true,
  };
  if (r.id !== undefined) out.id = r.id;
  if (r.indexInRun !== undefined) out.indexInRun = r.indexInRun;
  if (r.iterationIndex !== undefined) out.iterationIndex = r.iterationIndex;
  if (r.errorCategory !== undefined) out.errorCategory = once(r.errorCategory);
  if (r.skipped !== undefined) out.skipped = r.skipped;
  if (r.retryCount !== undefined) out.retryCount = r.retryCount;
  if (r.testResults) {
    const tests = (r.testResults.tests ?? []).map((t) => ({ ...t, name: once(t.name) }));
    const t: TestScriptResult = { tests, logs: NO_LOGS };
    if (r.testResults.scriptError) t.scriptError = r.testResults.scriptError;
    out.testResults = t;
  }
  return out;
}
