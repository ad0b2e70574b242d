// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { emptyRunnerDatabase } from '../runStore/runStore.test-support';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore } from '../../../store/store';
import type { Request } from '../../../model/types';
import { addResult } from '../runStore/runStore';
import { appendResult, flushResults, prependRun, replaceResult, resetRunnerState, resultsVersion, runTotals, subscribeRunner } from '../runnerState';
import { runCounts } from '../format';
import { summarizeResult } from '../resultSummary';
import { RunResults } from './RunResults';
import { RunHistory } from './RunHistory';
import { ResultDetails } from './ResultDetails';
import type { ResultRow, RunRecord, RunResult } from '../types';
import { runRecord, sizeListsForTheTest } from '../runner.test-support';

const run = (over: Partial<RunRecord> = {}): RunRecord => runRecord({ timestamp: new Date(2026, 0, 2, 3, 4, 5), ...over });

const result = (i: number, status = 200, over: Partial<RunResult> = {}): RunResult => ({
  requestId: `r${i % 3}`,
  id: `run-1-r${i % 3}-${i}`,
  indexInRun: i,
  request: { id: `r${i % 3}`, name: `Req ${i}`, method: 'GET', url: `http://h/${i}` },
  response: { status, statusText: status === 200 ? 'OK' : 'Err', headers: {}, body: null, time: 3, size: 1024 },
  summary: true,
  ...over,
});

// jsdom has no layout; the response editor's measuring only needs these to exist.
const emptyRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= emptyRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const inStore = (ui: JSX.Element) => <Provider store={createAppStore()}>{ui}</Provider>;

beforeEach(() => {
  resetRunnerState();
});
afterEach(() => cleanup());

describe('results arriving in batches', () => {
  test('counts stay right after many batches, out-of-order arrivals and replaced results', () => {
    const r = run();
    prependRun(r);
    let runsChanged = 0;
    const off = subscribeRunner(() => runsChanged++);
    // 40 batches of 25; every fifth fails; each batch arrives in reverse order.
    for (let b = 0; b < 40; b++) {
      for (let k = 24; k >= 0; k--) {
        const i = b * 25 + k;
        appendResult('run-1', result(i, i % 5 === 0 ? 500 : 200));
      }
      flushResults();
    }
    // The artifact step replaces a result read back again: counted once, with its new status.
    replaceResult('run-1', result(7, 500));
    flushResults();
    off();
    expect(r.results.map((x) => x.indexInRun)).toEqual([...Array(1000).keys()]);
    expect(runTotals(r)).toEqual(runCounts(r.results));
    expect(runTotals(r)).toEqual({ passed: 799, failed: 201, totalTime: 3000, totalSize: 1024 * 1000 });
    expect(resultsVersion(r)).toBe(1001);
    // The history list is not touched by results.
    expect(runsChanged).toBe(0);
  });

  test('the summary and the history entry follow the totals', () => {
    sizeListsForTheTest();
    const r = run();
    prependRun(r);
    render(
      <>
        <RunHistory runs={[r]} selectedId="run-1" onSelect={() => undefined} />
        <RunResults run={r} selectedKey={null} onSelect={() => undefined} onExport={() => undefined} />
      </>,
    );
    expect(screen.getByText('Running requests...')).toBeTruthy();
    act(() => {
      for (let i = 0; i < 300; i++) appendResult('run-1', result(i, i < 10 ? 404 : 200));
      flushResults();
    });
    const summary = screen.getByLabelText('Run summary').textContent ?? '';
    expect(summary).toContain('290 passed');
    expect(summary).toContain('10 failed');
    expect(summary).toContain('900ms');
    expect(summary).toContain('300.00 KB');
    const history = screen.getByRole('listbox', { name: 'Runs' }).textContent ?? '';
    expect(history).toContain('290 passed');
    expect(history).toContain('10 failed');
    expect(screen.queryByText('Running requests...')).toBeNull();
    const list = screen.getByRole('listbox', { name: 'Run results' });
    expect(list.textContent).toContain('Req 0');
  });
});

describe('the details of a result kept in summary', () => {
  beforeEach(async () => {
    await emptyRunnerDatabase();
  });

  test('the request headers, body and logs are read from the run store by the result id', async () => {
    const request: Request = {
      id: 'r1',
      name: 'Create',
      method: 'POST',
      url: 'http://h/items',
      params: [],
      headers: [{ id: 'h1', key: 'X-Trace', value: 'abc', enabled: true }],
      body: { type: 'raw', content: '{"n":1}' } as Request['body'],
    };
    const row: ResultRow = {
      id: 'run-1-r1-5-0',
      runId: 'run-1',
      requestId: 'r1',
      indexInRun: 0,
      request,
      response: { status: 201, statusText: 'Created', timeMs: 4, size: 2, headers: { 'content-type': 'application/json' }, body: '{"id":9}' },
      testResults: { tests: [{ name: 'made', passed: true }], logs: [] },
      preRequestScriptResult: { logs: ['about to send'] },
    };
    await addResult(row);
    const whole: RunResult = { requestId: 'r1', id: row.id, indexInRun: 0, request, response: { status: 201, statusText: 'Created', headers: {}, body: '{"id":9}', time: 4, size: 2 } };
    const shown = summarizeResult(whole);
    expect(shown.request).toEqual({ id: 'r1', name: 'Create', method: 'POST', url: 'http://h/items' });
    render(inStore(<ResultDetails result={shown} />));
    await waitFor(() => expect(screen.getByRole('region', { name: 'Details' }).getAttribute('aria-busy')).toBeNull());
    fireEvent.click(screen.getByRole('tab', { name: 'Headers' }));
    const details = () => screen.getByRole('region', { name: 'Details' }).textContent ?? '';
    expect(details()).toContain('X-Trace');
    expect(details()).toContain('abc');
    expect(details()).toContain('content-type');
    fireEvent.click(screen.getByRole('tab', { name: 'Pre-request Logs' }));
    expect(details()).toContain('about to send');
    fireEvent.click(screen.getByRole('tab', { name: 'Test Results' }));
    expect(details()).toContain('PASS made');
  });

  test('a result no longer stored is shown from what the view keeps', async () => {
    render(inStore(<ResultDetails result={summarizeResult(result(1, 200))} />));
    await waitFor(() => expect(screen.getByRole('region', { name: 'Details' }).getAttribute('aria-busy')).toBeNull());
    fireEvent.click(screen.getByRole('tab', { name: 'Headers' }));
    expect(screen.getByRole('region', { name: 'Details' }).textContent).toContain('No request headers');
  });
});
