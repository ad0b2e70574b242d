import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAutoExport, fromDisk } from './autoExport';
import type { GitConfig } from '../../model/types';

const state = (gitConfig: Partial<GitConfig>) => ({ workspaces: { activeId: 'w', list: [{ id: 'w', name: 'W', gitConfig: gitConfig as GitConfig }] } });

describe('automatic export', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs once, one second after the last of a burst of changes', () => {
    const run = vi.fn();
    const auto = createAutoExport(run);
    const api = { getState: () => state({ enabled: true, syncInterval: 'change' }) };
    auto.handle({ type: 'collections/renameRequest' }, api);
    vi.advanceTimersByTime(600);
    auto.handle({ type: 'environments/updateEnvironment' }, api);
    vi.advanceTimersByTime(999);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an unrelated action', { type: 'tabs/setActiveTab' }, { enabled: true }],
    ['an import from disk', fromDisk({ type: 'collections/replaceCollectionsState' }), { enabled: true }],
    ['a disabled sync', { type: 'collections/renameRequest' }, { enabled: false }],
  ])('does not export for %s', (_l, action, cfg) => {
    const run = vi.fn();
    createAutoExport(run).handle(action, { getState: () => state(cfg) });
    vi.advanceTimersByTime(5000);
    expect(run).not.toHaveBeenCalled();
  });

  it('exports on every tick of the interval, also without changes, and stops when disabled', () => {
    const run = vi.fn();
    const auto = createAutoExport(run);
    let cfg: Partial<GitConfig> = { enabled: true, syncInterval: '5m' };
    const api = { getState: () => state(cfg) };
    auto.handle({ type: 'any' }, api);
    auto.handle({ type: 'any' }, api);
    vi.advanceTimersByTime(300_000 * 2);
    expect(run).toHaveBeenCalledTimes(2);
    cfg = { enabled: true, syncInterval: '10m' };
    auto.handle({ type: 'any' }, api);
    vi.advanceTimersByTime(300_000);
    expect(run).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(300_000);
    expect(run).toHaveBeenCalledTimes(3);
    cfg = { enabled: false };
    auto.handle({ type: 'any' }, api);
    vi.advanceTimersByTime(3_600_000);
    expect(run).toHaveBeenCalledTimes(3);
  });
});
