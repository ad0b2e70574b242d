// What the PDF worker is sent: the run's printed fields only, results as flat columns (cheap to
// copy between threads, unlike 10,000 nested objects with their bodies).
import type { RunRecord, RunResult } from '../types';

export interface PdfJob {
  run: Omit<RunRecord, 'results' | 'timestamp'> & { timestamp: number };
  names: string[];
  methods: string[];
  statuses: Float64Array;
  times: Float64Array;
  sizes: Float64Array;
  retries: Float64Array;
  locale?: string;
  now: number;
}

export function toPdfJob(run: RunRecord, now: Date): PdfJob {
  const results = run.results ?? [];
  const n = results.length;
  const job: PdfJob = {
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
    names: new Array<string>(n),
    methods: new Array<string>(n),
    statuses: new Float64Array(n),
    times: new Float64Array(n),
    sizes: new Float64Array(n),
    retries: new Float64Array(n),
    now: now.getTime(),
  };
  results.forEach((r, i) => {
    // Names as the report shows them: the request id stands in for an empty name.
    job.names[i] = typeof r.request?.name === 'string' && r.request.name !== '' ? r.request.name : String(r.requestId ?? '');
    job.methods[i] = String(r.request?.method || 'GET');
    job.statuses[i] = Number(r.response?.status ?? 0) || 0;
    job.times[i] = Number(r.response?.time ?? 0) || 0;
    job.sizes[i] = Number(r.response?.size ?? 0) || 0;
    job.retries[i] = Number(r.retryCount) || 0;
  });
  return job;
}

export function fromPdfJob(job: PdfJob): RunRecord {
  const results: RunResult[] = job.names.map(
    (name, i) =>
      ({
        requestId: name,
        request: { name, method: job.methods[i] },
        response: { status: job.statuses[i], time: job.times[i], size: job.sizes[i] },
        retryCount: job.retries[i],
      }) as unknown as RunResult,
  );
  return { ...job.run, timestamp: new Date(job.run.timestamp), results };
}

export const transferables = (job: PdfJob): ArrayBuffer[] =>
  [job.statuses, job.times, job.sizes, job.retries].map((a) => a.buffer as ArrayBuffer);
