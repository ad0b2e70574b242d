// Public entry of git-folder sync.
import { registerGitAutoSync } from '../../store';
import { createAutoExport } from './autoExport';
import { gitSyncManager } from './gitService';

export { gitSyncManager } from './gitService';
export { GitSyncManager, configFromWorkspace, hasLocalEdits, type Commit, type SetupResult, type ExportOutcome } from './gitSyncManager';
export { fromDisk, EXPORTING_ACTIONS } from './autoExport';
export { gitDetectVSCode, gitOpenInEditor, gitOpenInVSCode } from './gitNative';

let installed: ReturnType<typeof createAutoExport> | null = null;

/** Starts the automatic export after store actions; calling it again changes nothing. */
export function installGitAutoSync(): void {
  if (installed) return;
  installed = createAutoExport(() => {
    const m = gitSyncManager();
    // The sync follows the active workspace: its settings are read again before each export.
    void m.initializeFromSettings(true).then((ok) => (ok ? m.exportFiles() : undefined));
  });
  registerGitAutoSync(installed.handle);
}
export { importFromDisk, type ImportCounters } from './importFromDisk';
export { checkDiskOnFocus, importNow, type FocusOutcome } from './focusCheck';
export { GitFocusNotice, useFocusCheck, type NoticeState } from './GitFocusNotice';
