import { describe, expect, it } from 'vitest';
import { summarizeResult } from './resultSummary';
import type { RunResult } from './types';

// A result as read back from the run store: every text a copy of its own.
const readBack = (i: number, over: Partial<RunResult> = {}): RunResult =>
  structuredClone({
    requestId: `r${i}`,
    id: `run-1-r${i}-${i}`,
    indexInRun: i,
    iterationIndex: 0,
    retryCount: 1,
    errorCategory: 'assertion_failure',
    request: { id: `r${i}`, name: `GET ${i}`, method: 'GET', url: `http://h/${i}`, params: [], headers: [{ id: 'h', key: 'X', value: 'y', enabled: true }] },
    response: { status: 500, statusText: 'Internal Server Error', headers: { a: 'b' }, body: 'big', time: 7, size: 3, timing: { ttfbMs: 2 } },
    testResults: { tests: [{ name: 'status is 200', passed: false, error: 'expected 500 to equal 200' }], logs: ['log line'], scriptError: 'boom' },
    preRequestScriptResult: { logs: ['pre'] },
    ...over,
  } as RunResult);

describe('the summary the view keeps of a result', () => {
  it('keeps what the lists, counts and reports read, and nothing else', () => {
    expect(summarizeResult(readBack(3))).toEqual({
      requestId: 'r3',
      id: 'run-1-r3-3',
      indexInRun: 3,
      iterationIndex: 0,
      retryCount: 1,
      errorCategory: 'assertion_failure',
      summary: true,
      request: { id: 'r3', name: 'GET 3', method: 'GET', url: 'http://h/3' },
      response: { status: 500, statusText: 'Internal Server Error', headers: {}, body: null, time: 7, size: 3 },
      testResults: { tests: [{ name: 'status is 200', passed: false, error: 'expected 500 to equal 200' }], logs: [], scriptError: 'boom' },
    });
    const skipped = summarizeResult(readBack(1, { skipped: true, response: null, testResults: undefined }));
    expect(skipped.skipped).toBe(true);
    expect(skipped.response).toBeNull();
    expect('testResults' in skipped).toBe(false);
  });

  it('keeps a request id that differs from the result request id, and an absent request as it is', () => {
    const r = readBack(2);
    (r.request as { id: string }).id = 'other';
    expect(summarizeResult(r).request.id).toBe('other');
    expect(summarizeResult(readBack(4, { request: undefined as never })).request).toBeUndefined();
  });

  it('summaries share their empty headers and logs, and the input result is left as it was', () => {
    const input = readBack(5);
    const before = structuredClone(input);
    const a = summarizeResult(input);
    const b = summarizeResult(readBack(6));
    expect(a.response!.headers).toBe(b.response!.headers);
    expect(a.testResults!.logs).toBe(b.testResults!.logs);
    expect(Object.isFrozen(a.response!.headers)).toBe(true);
    expect(input).toEqual(before);
  });
});
