// Runs the report tests and the benchmark are made from (not part of the page's bundle).
import type { Request } from '../../../model/types';
import type { RunRecord, RunResult, TestResultEntry } from '../types';

export function request(id: string, name: string, method = 'GET', url = `http://127.0.0.1/${id}`): Request {
  return { id, name, method, url, params: [], headers: [], body: { type: 'none' } as Request['body'] };
}

export function result(
  id: string,
  name: string,
  status: number,
  extra: Partial<RunResult> & { statusText?: string; time?: number; size?: number; tests?: TestResultEntry[] } = {},
): RunResult {
  const { statusText, time, size, tests, request: req, ...rest } = extra;
  return {
    requestId: id,
    request: { ...request(id, name), ...req },
    response: { status, statusText: statusText ?? (status === 200 ? 'OK' : ''), headers: {}, body: null, time: time ?? 100, size: size ?? 512 },
    retryCount: 0,
    iterationIndex: 0,
    errorCategory: 'none',
    ...(tests ? { testResults: { tests, logs: [] } } : {}),
    ...rest,
  };
}

export function run(results: RunResult[], extra: Partial<RunRecord> = {}): RunRecord {
  return {
    id: '00000000-0000-4000-8000-000000000001',
    timestamp: new Date('2026-01-31T21:15:00Z'),
    collectionName: 'My API: v2!',
    environmentName: 'Staging',
    results,
    options: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false },
    status: 'completed',
    iterationCount: 1,
    dataFileInfo: null,
    ...extra,
  };
}

/** One of each kind of result the reports treat differently. */
export function mixedRun(): RunRecord {
  return run(
    [
      result('r1', 'List users', 200, {
        time: 1500,
        size: 2048,
        tests: [
          { name: 'status is 200', passed: true, error: null },
          { name: 'has <items> & "count"', passed: false, error: "expected 'a' to equal 'b'" },
          { name: 'is fast', passed: true },
        ],
      }),
      result('r2', 'Create user', 500, { statusText: 'Internal Server Error', time: 30, size: 64, request: { method: 'post' } as Request }),
      result('r3', 'Aborted one', 0, {
        statusText: 'Aborted by pre-request script',
        time: 0,
        size: 0,
        skipped: true,
        errorCategory: 'script_error',
      }),
      result('r4', '<script>alert(1)</script>', 204, { statusText: 'No Content', retryCount: 2, time: 70_000, size: 2_000_000 }),
      result('r5', 'Получить пользователя Ωμέγα', 200, { time: 5 }),
    ],
    { status: 'stopped', options: { delayMs: 250, retryCount: 2, retryDelayMs: 0, stopOnFailure: true } },
  );
}

/** A run of `n` results for size and speed checks. */
export function largeRun(n: number): RunRecord {
  const results: RunResult[] = [];
  for (let i = 0; i < n; i++) {
    const ok = i % 7 !== 0;
    results.push(
      result(`req-${i}`, i % 5 === 0 ? `Получить запись ${i}` : `Fetch record number ${i} of the large collection`, ok ? 200 : 500, {
        statusText: ok ? 'OK' : 'Internal Server Error',
        time: (i * 37) % 2000,
        size: (i * 131) % 100_000,
        retryCount: i % 13 === 0 ? 1 : 0,
        iterationIndex: i % 4,
        tests: i % 2 ? [{ name: 'status is 200', passed: ok, error: ok ? null : 'expected 500 to equal 200' }] : undefined,
      }),
    );
  }
  return run(results, { collectionName: 'Large collection', iterationCount: 4 });
}

/** A few pages of results in every shape the PDF prints differently: PDF escapes, non-Latin and
 * right-to-left names, cut names, empty and multi-line names, each time and size unit, retries. */
export function pdfShapesRun(): RunRecord {
  const names = [
    'Fetch (all) users \\ v2',
    'Получить запись',
    'A very long request name that goes on and on well past the column it is printed in',
    'Ωμέγα (x) [y] {z}',
    '東京の API',
    'שלום עולם',
    'مرحبا بالعالم',
    '',
    'Tab\there',
    'Line\nbreak',
    'emoji 🚀 rocket',
    'Ünïcödé Läbel',
    '   spaced   ',
    '...',
    '€ price ‰ – “quoted”',
    'Очень длинное имя запроса, которое не помещается в свою колонку таблицы отчёта',
  ];
  const methods = ['get', 'POST', '', 'patch', 'DELETE'];
  const statuses = [200, 404, 500, 0, 301, 204];
  const times = [0, 999, 1000, 59_999, 60_000, 123_456, 7];
  const sizes = [0, 1023, 1024, 1_048_575, 1_048_576, 5_000_000, 1];
  const results: RunResult[] = [];
  for (let i = 0; i < 90; i++) {
    const name = names[i % names.length]!;
    const r = result(name === '' && i % 2 ? '' : `id-${i}`, name, statuses[i % statuses.length]!, {
      time: times[i % times.length],
      size: sizes[i % sizes.length],
      retryCount: i % 7 === 3 ? 1 + (i % 3) : 0,
    });
    r.request.method = methods[i % methods.length]!;
    results.push(r);
  }
  return run(results, { collectionName: 'Shapes (Ω) \\ test', environmentName: 'Среда', options: { delayMs: 10, retryCount: 2, retryDelayMs: 0, stopOnFailure: true } });
}
