import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildPdfReport } from './pdf';
import { fromPdfJob, toPdfJob } from './pdfJob';
import { largeRun, pdfShapesRun } from './reports.test-support';

const fontFile = readFileSync(new URL('./fonts/DejaVuSans.ttf', import.meta.url));
/** The font as the worker hands it over, and as base64. */
const fonts = { binary: fontFile.toString('latin1'), base64: fontFile.toString('base64') };

/** The document with its creation time pinned and its random file id blanked, so two builds
 * compare byte for byte. */
async function pinnedPdf(run: Parameters<typeof buildPdfReport>[0], font: string): Promise<string> {
  vi.useFakeTimers({ now: new Date('2026-02-01T08:00:00Z'), toFake: ['Date'] });
  const bytes = await buildPdfReport(run, { font, locale: 'en-US', now: new Date('2026-02-01T08:00:00Z') });
  return Buffer.from(bytes).toString('latin1').replace(/\/ID \[ <[0-9A-F]{32}> <[0-9A-F]{32}> \]/, '/ID []');
}

afterEach(() => {
  vi.useRealTimers();
});

const sha256 = (s: string) => createHash('sha256').update(s, 'latin1').digest('hex');

describe('the PDF of many results', () => {
  it.each([
    ['results of every printed shape', () => pdfShapesRun(), fonts.base64, '108650f7b5e9a0c868a20709d4252b6391a023cc28e08531161a9c66648e7e38'],
    // As the worker gets them: through its job, with the font as a binary string.
    ['the same, through the worker job', async () => fromPdfJob(await toPdfJob(pdfShapesRun(), new Date(), 0)), fonts.binary, '108650f7b5e9a0c868a20709d4252b6391a023cc28e08531161a9c66648e7e38'],
    ['300 plain results', () => largeRun(300), fonts.base64, 'ff14fb371d81d9624a8bebd31f89900261868d8d2635bd1f04992adcbc72a8ae'],
  ])('%s: the same bytes as the reference document', async (_label, make, font, expected) => {
    expect(sha256(await pinnedPdf(await make(), font))).toBe(expected);
  }, 60_000);
});
