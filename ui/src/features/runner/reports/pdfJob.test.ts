import { describe, expect, it } from 'vitest';
import { fromPdfJob, toPdfJob, transferables } from './pdfJob';
import { mixedRun, result, run } from './reports.test-support';

describe('the PDF worker job', () => {
  it('carries every printed field and no bodies, and reads back as the same report input', async () => {
    const source = mixedRun();
    source.results.push({ ...result('nameless', '', 200), request: { ...result('x', '', 200).request, method: '' } });
    source.results[0]!.response!.body = 'x'.repeat(100_000);
    const job = await toPdfJob(source, new Date(5), 0);
    expect(JSON.stringify({ ...job, nameEnds: 0, methods: 0, statuses: 0, times: 0, sizes: 0, retries: 0 }).length).toBeLessThan(1000);
    // Nothing but typed arrays (moved between threads) and a few strings.
    expect(transferables(job)).toHaveLength(6);
    expect(job.methodNames).toEqual(['GET', 'post']);
    const back = fromPdfJob(job);
    expect(back.timestamp).toEqual(source.timestamp);
    expect([back.collectionName, back.environmentName, back.status, back.options, back.iterationCount]).toEqual([
      source.collectionName,
      source.environmentName,
      source.status,
      source.options,
      source.iterationCount,
    ]);
    expect(back.results.map((r) => [r.request.name, r.request.method, r.response!.status, r.response!.time, r.response!.size, r.retryCount])).toEqual([
      ['List users', 'GET', 200, 1500, 2048, 0],
      ['Create user', 'post', 500, 30, 64, 0],
      ['Aborted one', 'GET', 0, 0, 0, 0],
      ['<script>alert(1)</script>', 'GET', 204, 70_000, 2_000_000, 2],
      ['Получить пользователя Ωμέγα', 'GET', 200, 5, 512, 0],
      ['nameless', 'GET', 200, 100, 512, 0],
    ]);
    expect(job.now).toBe(5);
  });

  it('keeps a run without results and a stored numeric time', async () => {
    const back = fromPdfJob(await toPdfJob({ ...run([]), timestamp: 1_700_000_000_000 as unknown as Date }, new Date()));
    expect(back.results).toEqual([]);
    expect(back.timestamp.getTime()).toBe(1_700_000_000_000);
  });
});
