// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { emptyRunnerDatabase } from '../runStore/runStore.test-support';
import { db } from '../runStore/runStore';
import { prependRun, resetRunnerState, runFromTotals } from '../runnerState';
import { RunResults } from './RunResults';
import type { ResultRow, RunRecord } from '../types';
import { runRecord, sizeListsForTheTest } from '../runner.test-support';

const run: RunRecord = runRecord({ status: 'completed', iterationCount: 2 });

const row = (i: number): ResultRow => ({
  id: `run-1-r-5-${i}`,
  runId: 'run-1',
  requestId: 'r',
  indexInRun: i,
  iterationIndex: i < 3 ? 0 : 1,
  request: { id: 'r', name: `Req ${i}`, method: 'GET', url: `http://h/${i}`, params: [], headers: [] } as unknown as ResultRow['request'],
  response: { status: 200, statusText: 'OK', timeMs: 2, size: 10, headers: {} },
});

beforeEach(async () => {
  await emptyRunnerDatabase();
  resetRunnerState();
});
afterEach(() => cleanup());

describe('a stored run shown from its totals', () => {
  test('its rows are read back from the run store, grouped by iteration', async () => {
    sizeListsForTheTest();
    await db.results.bulkPut(Array.from({ length: 5 }, (_, i) => row(i)));
    const shown = runFromTotals(run, {
      count: 5,
      passed: 5,
      failed: 0,
      totalTime: 10,
      totalSize: 50,
      dense: true,
      starts: [
        { position: 0, iteration: 0 },
        { position: 3, iteration: 1 },
      ],
    });
    prependRun(shown);
    render(<RunResults run={shown} selectedKey={null} onSelect={() => undefined} onExport={() => undefined} />);
    expect(screen.getByLabelText('Run summary').textContent).toContain('5 passed');
    const list = () => screen.getByRole('listbox', { name: 'Run results' }).textContent ?? '';
    await waitFor(() => expect(list()).toContain('Req 4'));
    expect(list()).not.toContain('Loading');
    const text = list();
    expect(text.indexOf('Iteration 1')).toBeLessThan(text.indexOf('Req 0'));
    expect(text.indexOf('Req 2')).toBeLessThan(text.indexOf('Iteration 2'));
    expect(text.indexOf('Iteration 2')).toBeLessThan(text.indexOf('Req 3'));
  });
});
