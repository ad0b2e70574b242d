import type { Dispatch, Middleware } from '@reduxjs/toolkit';

// Slot for the git-folder auto-export, which runs after persistence for every action. The git feature
// registers its handler; until then the middleware only passes actions on.
export type GitAutoSyncHandler = (action: unknown, api: { getState: () => unknown; dispatch: Dispatch }) => void;

let handler: GitAutoSyncHandler | null = null;

export function registerGitAutoSync(next: GitAutoSyncHandler | null): void {
  handler = next;
}

export const gitAutoSyncMiddleware: Middleware = (api) => (next) => (action) => {
  const result = next(action);
  if (handler) {
    try {
      handler(action, api);
    } catch (err) {
      console.error('git auto-sync failed:', err);
    }
  }
  return result;
};
