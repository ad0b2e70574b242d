// On window focus: has the folder been written by someone else since our last export?
import type { AppStore } from '../../store/store';
import { mergeGitConfig } from '../../model/defaults';
import { gitSyncManager } from './gitService';
import { gitStatus } from './gitNative';
import { hasLocalEdits } from './gitSyncManager';
import { importFromDisk } from './importFromDisk';

export type FocusOutcome = 'idle' | 'conflict' | 'imported';

/**
 * Imports newer files from the folder, unless git shows edits there that an import could clash
 * with: then the caller asks the user ("conflict") and calls `importNow` on "Import".
 */
export async function checkDiskOnFocus(store: AppStore, onImporting?: () => void): Promise<FocusOutcome> {
  try {
    const s = store.getState();
    const ws = s.workspaces.list.find((w) => w.id === s.workspaces.activeId);
    const cfg = mergeGitConfig(ws?.gitConfig, {});
    if (!cfg.enabled || !cfg.localRepoPath.trim()) return 'idle';
    const m = gitSyncManager(store);
    if (!(await m.initializeFromSettings(true))) return 'idle';
    const disk = await m.getDiskManifestLastSync();
    if (disk === null || disk <= cfg.lastSync) return 'idle';
    const status = await gitStatus(m.localRepoPath!, cfg.gitPath);
    if (hasLocalEdits(status.stdout)) return 'conflict';
    onImporting?.();
    await importFromDisk(store, m.localRepoPath!);
    return 'imported';
  } catch {
    return 'idle';
  }
}

/** The notice's "Skip": the program's records stand; the next export writes the folder from them. */
export async function skipDiskChanges(store: AppStore): Promise<void> {
  try {
    const m = gitSyncManager(store);
    m.keepLocalOver(await m.getDiskManifestLastSync());
  } catch {
    /* nothing to skip */
  }
}

/** The notice's "Import": errors are ignored, the notice goes back to idle. */
export async function importNow(store: AppStore): Promise<void> {
  try {
    const m = gitSyncManager(store);
    if (m.localRepoPath || (await m.initializeFromSettings())) await importFromDisk(store, m.localRepoPath!);
  } catch {
    /* ignored by design: the folder stays as it is */
  }
}
