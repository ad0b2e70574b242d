import { afterEach, describe, expect, it, vi } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../store/rootReducer';
import { probeMeasurements, responsivenessProbes, subscribeProbes } from './probes';

afterEach(() => vi.useRealTimers());

describe('responsiveness probes', () => {
  it('measures a tab switch to commit and paint, counts dispatches between, keeps the last 50', async () => {
    vi.useFakeTimers();
    const store = configureStore({ reducer: rootReducer, middleware: (d) => d({ serializableCheck: false, immutableCheck: false }).concat(responsivenessProbes) });
    let notified = 0;
    const off = subscribeProbes(() => notified++);
    store.dispatch({ type: 'tabs/setActiveTab', payload: 'x' });
    store.dispatch({ type: 'console/clearLogs' });
    store.dispatch({ type: 'responseViewState/setResponseActiveTab', payload: { tabId: 'x', value: 'body' } });
    await vi.runAllTimersAsync();
    const m = probeMeasurements('tabSwitch').at(-1)!;
    expect(m.commitMs).toBeGreaterThanOrEqual(0);
    expect(m.paintMs).toBeGreaterThanOrEqual(m.commitMs);
    expect([m.fullDispatches, m.uiOnlyDispatches]).toEqual([1, 1]);
    expect(notified).toBe(1);
    for (let i = 0; i < 60; i++) store.dispatch({ type: 'tabs/setActiveTab', payload: 'x' });
    await vi.runAllTimersAsync();
    expect(probeMeasurements('tabSwitch')).toHaveLength(50);
    off();
  });
});
