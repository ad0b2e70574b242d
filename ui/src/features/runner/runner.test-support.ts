// Shared by the runner's tests: a run record to start from, and a laid-out box for the virtual lists.
import { onTestFinished, vi } from 'vitest';
import type { RunRecord } from './types';

export const runRecord = (over: Partial<RunRecord> = {}): RunRecord => ({
  id: 'run-1',
  timestamp: new Date(2026, 0, 2),
  collectionName: 'Shop',
  environmentName: 'No Environment',
  results: [],
  options: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false },
  status: 'running',
  iterationCount: 1,
  ...over,
});

/** jsdom lays nothing out: the lists' scrollers get a size, until the test ends, so the virtual lists draw rows. */
export function sizeListsForTheTest(): void {
  const sized = [
    [HTMLElement.prototype, 'offsetHeight', 600],
    [HTMLElement.prototype, 'offsetWidth', 800],
    [Element.prototype, 'clientHeight', 600],
    [Element.prototype, 'clientWidth', 800],
  ] as const;
  for (const [proto, key, v] of sized) Object.defineProperty(proto, key, { configurable: true, get: () => v });
  const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 800, 600));
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  onTestFinished(() => {
    rect.mockRestore();
    for (const [proto, key] of sized) delete (proto as unknown as Record<string, unknown>)[key];
  });
}
