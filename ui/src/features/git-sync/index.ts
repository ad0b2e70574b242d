// Public entry of git-folder sync.
import type { Dispatch, Middleware } from '@reduxjs/toolkit';
import { createAutoExport } from './autoExport';
import { gitSyncManager } from './gitService';

export { gitSyncManager } from './gitService';
export { GitSyncManager, configFromWorkspace, hasLocalEdits, type Commit, type SetupResult, type ExportOutcome } from './gitSyncManager';
export { fromDisk, EXPORTING_ACTIONS } from './autoExport';
export { gitDetectVSCode, gitOpenInEditor, gitOpenInVSCode } from './gitNative';

/** The store middleware of the automatic export: it runs after persistence for every action. */
export function gitAutoSyncMiddleware(): Middleware {
  const autoExport = createAutoExport(() => {
    const m = gitSyncManager();
    // The sync follows the active workspace: its settings are read again before each export.
    void m.initializeFromSettings(true).then((ok) => (ok ? m.exportFiles() : undefined));
  });
  return (api) => (next) => (action) => {
    const result = next(action);
    try {
      autoExport.handle(action, api as { getState: () => unknown; dispatch: Dispatch });
    } catch (err) {
      console.error('git auto-sync failed:', err);
    }
    return result;
  };
}
export { importFromDisk, type ImportCounters } from './importFromDisk';
export { checkDiskOnFocus, importNow, type FocusOutcome } from './focusCheck';
export { GitFocusNotice, useFocusCheck, type NoticeState } from './GitFocusNotice';
