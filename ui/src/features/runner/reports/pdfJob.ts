// What the PDF worker is sent: the run's printed fields only, results as flat columns that cost
// next to nothing to hand between threads. Copying is per value: 10,000 nested objects, or even
// 20,000 separate strings, hold the page's thread for tens of milliseconds, while one joined
// string and typed arrays (moved, not copied) take well under one.
import type { RunRecord, RunResult } from '../types';
import { yieldToLoop } from './base64';

export interface PdfJob {
  run: Omit<RunRecord, 'results' | 'timestamp'> & { timestamp: number };
  /** Every result's name, joined; `nameEnds[i]` is where name i ends. */
  names: string;
  nameEnds: Uint32Array;
  /** The distinct methods; `methods[i]` is result i's index among them. */
  methodNames: string[];
  methods: Uint32Array;
  statuses: Float64Array;
  times: Float64Array;
  sizes: Float64Array;
  retries: Float64Array;
  locale?: string;
  now: number;
}

/** Reads the results in slices of at most `sliceMs` between yields, so the page's frames go on
 * (this code runs once per export: it is not yet compiled fast, a few microseconds a result). */
export async function toPdfJob(run: RunRecord, now: Date, sliceMs = 8): Promise<PdfJob> {
  const results = run.results ?? [];
  const n = results.length;
  const names: string[] = new Array<string>(n);
  const nameEnds = new Uint32Array(n);
  const methodNames: string[] = [];
  const methodIndex = new Map<string, number>();
  const methods = new Uint32Array(n);
  const statuses = new Float64Array(n);
  const times = new Float64Array(n);
  const sizes = new Float64Array(n);
  const retries = new Float64Array(n);
  let end = 0;
  let sliceStart = performance.now();
  for (let i = 0; i < n; i++) {
    if ((i & 31) === 0 && performance.now() - sliceStart > sliceMs) {
      await yieldToLoop();
      sliceStart = performance.now();
    }
    const r = results[i]!;
    // Names as the report shows them: the request id stands in for an empty name.
    const name = typeof r.request?.name === 'string' && r.request.name !== '' ? r.request.name : String(r.requestId ?? '');
    names[i] = name;
    nameEnds[i] = end += name.length;
    const method = String(r.request?.method || 'GET');
    let m = methodIndex.get(method);
    if (m === undefined) {
      methodIndex.set(method, (m = methodNames.length));
      methodNames.push(method);
    }
    methods[i] = m;
    statuses[i] = Number(r.response?.status ?? 0) || 0;
    times[i] = Number(r.response?.time ?? 0) || 0;
    sizes[i] = Number(r.response?.size ?? 0) || 0;
    retries[i] = Number(r.retryCount) || 0;
  }
  return {
    run: {
      id: run.id,
      timestamp: run.timestamp instanceof Date ? run.timestamp.getTime() : Number(run.timestamp),
      collectionName: run.collectionName,
      environmentName: run.environmentName,
      status: run.status,
      options: run.options,
      iterationCount: run.iterationCount,
      dataFileInfo: run.dataFileInfo,
    },
    names: names.join(''),
    nameEnds,
    methodNames,
    methods,
    statuses,
    times,
    sizes,
    retries,
    now: now.getTime(),
  };
}

export function fromPdfJob(job: PdfJob): RunRecord {
  const n = job.nameEnds.length;
  const results = new Array<RunResult>(n);
  let start = 0;
  for (let i = 0; i < n; i++) {
    const end = job.nameEnds[i]!;
    const name = job.names.slice(start, end);
    start = end;
    results[i] = {
      requestId: name,
      request: { name, method: job.methodNames[job.methods[i]!] },
      response: { status: job.statuses[i], time: job.times[i], size: job.sizes[i] },
      retryCount: job.retries[i],
    } as unknown as RunResult;
  }
  return { ...job.run, timestamp: new Date(job.run.timestamp), results };
}

export const transferables = (job: PdfJob): ArrayBuffer[] =>
  [job.nameEnds, job.methods, job.statuses, job.times, job.sizes, job.retries].map((a) => a.buffer as ArrayBuffer);
