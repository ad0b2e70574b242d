// The part of a stored result the view keeps in memory for every row: what the results list, the
// counts and the reports read. Headers, bodies, timings and script logs stay in the run store, where
// the details panel reads them by the result's id, so a run of 10,000 requests stays small.
import type { RunResult, TestScriptResult } from './types';

export function summarizeResult(r: RunResult): RunResult {
  const out: RunResult = {
    requestId: r.requestId,
    request: r.request ? { id: r.request.id, name: r.request.name, method: r.request.method, url: r.request.url } : (r.request as never),
    response: r.response
      ? { status: r.response.status, statusText: r.response.statusText, time: r.response.time, size: r.response.size, headers: {}, body: null }
      : null,
    summary: true,
  };
  if (r.id !== undefined) out.id = r.id;
  if (r.indexInRun !== undefined) out.indexInRun = r.indexInRun;
  if (r.iterationIndex !== undefined) out.iterationIndex = r.iterationIndex;
  if (r.errorCategory !== undefined) out.errorCategory = r.errorCategory;
  if (r.skipped !== undefined) out.skipped = r.skipped;
  if (r.retryCount !== undefined) out.retryCount = r.retryCount;
  if (r.testResults) {
    const t: TestScriptResult = { tests: r.testResults.tests ?? [], logs: [] };
    if (r.testResults.scriptError) t.scriptError = r.testResults.scriptError;
    out.testResults = t;
  }
  return out;
}
