import { describe, expect, it } from 'vitest';
import { buildHtmlReport, htmlPieces } from './html';
import { buildJUnitReport, junitPieces } from './junit';
import { joinPieces, joinPiecesInSlices } from './slices';
import { largeRun, mixedRun, run } from './reports.test-support';

describe('reports made in slices', () => {
  it.each([
    ['mixed', mixedRun()],
    ['empty', run([])],
    ['2,000 results', largeRun(2000)],
  ])('%s: the same HTML and JUnit text as made at once', async (_label, r) => {
    expect(await joinPiecesInSlices(htmlPieces(r, { locale: 'en-US' }), '\n', 0)).toBe(buildHtmlReport(r, { locale: 'en-US' }));
    expect(await joinPiecesInSlices(junitPieces(r), '\n', 0)).toBe(buildJUnitReport(r));
  });

  it('lets other tasks run while a large report is made', async () => {
    let ticks = 0;
    const timer = setInterval(() => ticks++, 0);
    try {
      await joinPiecesInSlices(junitPieces(largeRun(2000)), '\n', 0);
    } finally {
      clearInterval(timer);
    }
    expect(ticks).toBeGreaterThan(0);
  });

  it('leaves out the pause marks', () => {
    expect(joinPieces(['a', null, 'b', null], '\n')).toBe('a\nb');
  });
});
