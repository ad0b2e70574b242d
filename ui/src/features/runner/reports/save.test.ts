import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SaveFileRequest, SaveFileResult } from '../../../bridge/saveFile';
import { mixedRun } from './reports.test-support';

const saved: SaveFileRequest[] = [];
let answer: () => Promise<SaveFileResult> = async () => ({ success: true, filePath: '/tmp/x' });
const notices: [string, string][] = [];

vi.mock('../../../bridge/saveFile', () => ({
  saveThroughDialog: async (req: SaveFileRequest) => {
    saved.push(req);
    return answer();
  },
}));
vi.mock('../../../components/toast', () => ({
  notify: {
    success: (t: string) => notices.push(['success', t]),
    error: (t: string) => notices.push(['error', t]),
    info: (t: string) => notices.push(['info', t]),
  },
}));
vi.mock('./pdfClient', () => ({ buildPdfReportBase64: async () => 'JVBERi0=' }));

const { exportRunReport } = await import('./save');

beforeEach(() => {
  saved.length = 0;
  notices.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('saving a run report', () => {
  it.each([
    ['pdf', 'My_API_v2_2026-01-31.pdf', 'PDF Files', 'pdf', true, 'Run report exported as PDF'],
    ['html', 'My_API__v2__run_report.html', 'HTML Files', 'html', false, 'Run report exported as HTML'],
    ['junit', 'My_API__v2__run_report.xml', 'XML Files', 'xml', false, 'Run report exported as JUnit XML'],
  ] as const)('%s: name, filter and content kind; success notice only after a write', async (format, name, filter, ext, base64, notice) => {
    answer = async () => ({ success: true, filePath: `/tmp/${name}` });
    expect(await exportRunReport(mixedRun(), format)).toBe('saved');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ defaultPath: name, filters: [{ name: filter, extensions: [ext] }], isBase64: base64 });
    if (format === 'pdf') expect(saved[0]!.content).toBe('JVBERi0=');
    else expect(saved[0]!.content).toContain('My API: v2!');
    expect(notices).toEqual([['success', notice]]);
  });

  it.each([
    ['a cancelled dialog shows nothing', async () => ({ success: false, filePath: null, canceled: true }), 'canceled', []],
    [
      'a failed write is an error',
      async () => ({ success: false, filePath: '/ro/x.xml', error: 'Permission denied (os error 13)' }),
      'failed',
      [['error', 'Failed to export run report']],
    ],
    [
      'a rejected save call is an error',
      async () => {
        throw new Error('channel closed');
      },
      'failed',
      [['error', 'Failed to export run report']],
    ],
  ] as const)('%s', async (_label, ans, outcome, expected) => {
    answer = ans as () => Promise<SaveFileResult>;
    expect(await exportRunReport(mixedRun(), 'junit')).toBe(outcome);
    expect(notices).toEqual(expected);
  });

  it('reports a failure to build as an export failure and saves nothing', async () => {
    const broken = { ...mixedRun(), results: null as unknown as [] , collectionName: undefined as unknown as string };
    Object.defineProperty(broken, 'results', { get: () => { throw new Error('boom'); } });
    expect(await exportRunReport(broken, 'html')).toBe('failed');
    expect(saved).toHaveLength(0);
    expect(notices).toEqual([['error', 'Failed to export run report']]);
    expect(console.error).toHaveBeenCalledWith('Failed to export run:', expect.any(Error));
  });
});
