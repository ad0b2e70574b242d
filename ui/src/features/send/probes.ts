// Responsiveness probes: how long a tab switch, opening a request in a tab and opening a collection
// take, from the action to the committed state and to the next paint. The last 50 of each are kept.
import type { Middleware } from '@reduxjs/toolkit';
import { afterPaint } from '../../components/afterPaint';

export type ProbeName = 'tabSwitch' | 'openRequest' | 'openCollection';

export interface ProbeMeasurement {
  start: number;
  commit: number;
  paint: number;
  commitMs: number;
  paintMs: number;
  /** Actions dispatched between the start and the paint, by kind. */
  fullDispatches: number;
  uiOnlyDispatches: number;
}

const LIMIT = 50;
const now = () => (typeof performance !== 'undefined' && performance.now ? performance.now() : Date.now());

const PROBED: Record<string, ProbeName> = {
  'tabs/setActiveTab': 'tabSwitch',
  'tabs/openTab': 'openRequest',
  'tabs/openTabNew': 'openRequest',
};

// Actions that change only what is shown, not the workspace's data.
const UI_ONLY = /^(tabs\/setActiveTab|tabs\/setRequestActiveSubTab|responseViewState\/|modals\/|settings\/setSidebar)/;

const measurements: Record<ProbeName, ProbeMeasurement[]> = { tabSwitch: [], openRequest: [], openCollection: [] };
const listeners = new Set<() => void>();
const open: { name: ProbeName; start: number; commit: number; full: number; ui: number }[] = [];

function record(name: ProbeName, m: ProbeMeasurement) {
  const list = measurements[name];
  list.push(m);
  if (list.length > LIMIT) list.splice(0, list.length - LIMIT);
  for (const l of [...listeners]) l();
}

function begin(name: ProbeName, start: number, commit: number) {
  const probe = { name, start, commit, full: 0, ui: 0 };
  open.push(probe);
  afterPaint(() => {
    const paint = now();
    open.splice(open.indexOf(probe), 1);
    record(name, {
      start,
      commit,
      paint,
      commitMs: commit - start,
      paintMs: paint - start,
      fullDispatches: probe.full,
      uiOnlyDispatches: probe.ui,
    });
  });
}

/** Store middleware measuring the probed actions. */
export const responsivenessProbes: Middleware = () => (next) => (action) => {
  const type = (action as { type?: string })?.type ?? '';
  for (const p of open) {
    if (UI_ONLY.test(type)) p.ui++;
    else p.full++;
  }
  const name = PROBED[type];
  if (!name) return next(action);
  const start = now();
  const result = next(action);
  begin(name, start, now());
  return result;
};

/** For screens whose opening is no single action (a collection expanded in the sidebar). */
export function probeStart(name: ProbeName): () => void {
  const start = now();
  return () => begin(name, start, now());
}

export function probeMeasurements(name: ProbeName): readonly ProbeMeasurement[] {
  return measurements[name];
}

export function subscribeProbes(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
