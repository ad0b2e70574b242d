import { useCallback, useEffect, useState } from 'react';
import { useStore } from 'react-redux';
import { Check, ChevronDown, ChevronRight } from 'lucide-react';
import type { GitConfig, SyncInterval, Workspace } from '../../model/types';
import type { AppStore } from '../../store/store';
import { updateWorkspaceGitConfig } from '../../store';
import { mergeGitConfig } from '../../model/defaults';
import { Button } from '../../components/Button';
import { Switch } from '../../components/Switch';
import { notify } from '../../components/toast';
import { gitSyncManager, gitDetectVSCode, gitOpenInEditor, gitOpenInVSCode, type Commit } from '../git-sync';
import { commitAge, lastSyncedText } from './relativeTime';
import { desktopAPI } from '../../bridge/desktopApi';

const INTERVALS: { value: SyncInterval; label: string }[] = [
  { value: 'change', label: 'On every change' },
  { value: '5m', label: 'Every 5 minutes' },
  { value: '10m', label: 'Every 10 minutes' },
  { value: '30m', label: 'Every 30 minutes' },
];

export function GitSection({ workspace }: { workspace: Workspace }) {
  const store = useStore() as AppStore;
  const cfg = mergeGitConfig(workspace.gitConfig, {});
  const synced = cfg.lastSync > 0;
  const [open, setOpen] = useState(!synced);
  const [busy, setBusy] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const [commits, setCommits] = useState<Commit[] | null>(null);
  const [branch, setBranch] = useState<string | null>(null);
  const [hasVSCode, setHasVSCode] = useState(false);
  const set = (config: Partial<GitConfig>) => store.dispatch(updateWorkspaceGitConfig({ id: workspace.id, config }));

  useEffect(() => {
    void gitDetectVSCode().then(setHasVSCode);
  }, []);

  const reload = useCallback(async () => {
    const m = gitSyncManager(store);
    if (!(await m.initializeFromSettings())) {
      setCommits([]);
      setBranch(null);
      return;
    }
    setCommits(null);
    const [c, b] = await Promise.all([m.getRecentCommits(5), m.getCurrentBranch()]);
    setCommits(c);
    setBranch(b);
  }, [store]);
  useEffect(() => {
    if (cfg.enabled && synced) void reload();
  }, [cfg.enabled, synced, cfg.lastSync, reload]);

  const initialize = async () => {
    if (!cfg.localRepoPath.trim()) {
      notify.error('Enter a local folder path first');
      return;
    }
    setBusy(true);
    try {
      const m = gitSyncManager(store);
      if (!(await m.initializeFromSettings())) {
        notify.error('Could not initialize git — check your git binary path');
        return;
      }
      const r = await m.exportFiles();
      if (!r.ok) {
        notify.error(`Failed to initialize git repository: ${r.error ?? ''}`.trim());
        return;
      }
      setOpen(false);
      notify.success(`Git sync initialized in ${m.localRepoPath ?? cfg.localRepoPath}`);
    } catch {
      notify.error('Failed to initialize git repository');
    } finally {
      setBusy(false);
    }
  };

  const syncNow = async () => {
    setSyncing(true);
    try {
      const m = gitSyncManager(store);
      if (!(await m.initializeFromSettings())) {
        notify.error('Sync failed: git is not available');
        return;
      }
      const r = await m.exportFiles();
      // A failed export says so instead of claiming success.
      if (r.ok) notify.success('Files synced');
      else notify.error(`Sync failed: ${r.error ?? 'unknown error'}`);
      await reload();
    } catch {
      notify.error('Sync failed');
    } finally {
      setSyncing(false);
    }
  };

  const browse = async () => {
    try {
      const r = (await desktopAPI.selectFolder('Choose local git folder', cfg.localRepoPath || undefined)) as
        | { canceled?: boolean; filePath?: string | null; folderPath?: string | null; path?: string | null }
        | string
        | null;
      const path = typeof r === 'string' ? r : r && !r.canceled ? r.filePath ?? r.folderPath ?? r.path : null;
      if (path) set({ localRepoPath: path });
    } catch (e) {
      notify.error(`Could not open the folder dialog: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const now = Date.now();
  return (
    <div className="ws-git">
      <section className="ws-card ws-git-switch">
        <div>
          <strong>Enable git sync</strong>
          <p>Write collections and environments to a local folder as JSON files.</p>
        </div>
        <Switch checked={cfg.enabled} label={cfg.enabled ? 'Disable git sync' : 'Enable git sync'} onChange={(v) => set({ enabled: v })} />
      </section>
      <div className={cfg.enabled ? 'ws-git-body' : 'ws-git-body ws-git-off'} ref={(el) => el?.toggleAttribute('inert', !cfg.enabled)} aria-disabled={!cfg.enabled}>
        <section className="ws-card" role="region" aria-label="Configuration">
          <button type="button" className="ws-collapse" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
            {open ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
            <span>Configuration</span>
            {synced && <Check size={14} aria-label="Synced" />}
          </button>
          {open && (
            <div className="ws-form">
              <label className="ws-field">
                <span>
                  Local folder <em className="ws-required">required</em>
                </span>
                <small>Tolvek stores collections as individual JSON files here, tracked by git.</small>
                <span className="ws-inline">
                  <input aria-label="Local folder" placeholder="~/my-api-collections" value={cfg.localRepoPath} onChange={(e) => set({ localRepoPath: e.target.value })} />
                  <Button size="sm" onClick={() => void browse()}>
                    Browse
                  </Button>
                </span>
              </label>
              <label className="ws-field">
                <span>
                  Remote URL <em className="ws-muted">(reference only)</em>
                </span>
                <input aria-label="Remote URL" placeholder="git@github.com:your-team/api-collections.git" value={cfg.remoteUrl} onChange={(e) => set({ remoteUrl: e.target.value })} />
                <small>Tolvek won't push or pull — use your git client for that.</small>
              </label>
              <label className="ws-field">
                <span>Branch</span>
                <input aria-label="Branch" placeholder="main" value={cfg.branch} onChange={(e) => set({ branch: e.target.value })} />
              </label>
              <label className="ws-field">
                <span>Sync interval</span>
                <select aria-label="Sync interval" value={cfg.syncInterval} onChange={(e) => set({ syncInterval: e.target.value as SyncInterval })}>
                  {INTERVALS.map((i) => (
                    <option key={i.value} value={i.value}>
                      {i.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="ws-field">
                <span>Git binary path</span>
                <input aria-label="Git binary path" placeholder="git" value={cfg.gitPath} onChange={(e) => set({ gitPath: e.target.value })} />
              </label>
              <div className="ws-inline">
                <Button variant="primary" size="sm" disabled={busy || !cfg.localRepoPath.trim()} onClick={() => void initialize()}>
                  {busy ? 'Initializing…' : synced ? 'Save & re-sync' : 'Initialize git here'}
                </Button>
                {synced && (
                  <Button size="sm" variant="ghost" onClick={() => setOpen(false)}>
                    Close
                  </Button>
                )}
                {!cfg.localRepoPath.trim() && <small className="ws-muted">Enter a local folder path first</small>}
              </div>
            </div>
          )}
        </section>
        {synced ? (
          <section className="ws-card" role="region" aria-label="Sync status">
            <p className="ws-status-line">
              <span className="ws-branch">{branch ?? cfg.branch}</span> <span className="ws-muted">{cfg.localRepoPath}</span>
            </p>
            <p>Last synced: {lastSyncedText(cfg.lastSync, now)}</p>
            <div className="ws-inline">
              <Button size="sm" disabled={syncing} onClick={() => void syncNow()}>
                {syncing ? 'Syncing…' : 'Sync now'}
              </Button>
              {hasVSCode && (
                <Button
                  size="sm"
                  onClick={() =>
                    void gitOpenInVSCode(cfg.localRepoPath)
                      .then((ok) => !ok && notify.error('Could not open in VS Code'))
                      .catch(() => notify.error('Could not open in VS Code'))
                  }
                >
                  Open in VS Code
                </Button>
              )}
              <Button size="sm" onClick={() => void gitOpenInEditor(cfg.localRepoPath).catch(() => notify.error('Could not open folder'))}>
                Open Folder
              </Button>
            </div>
            <h4>Recent commits</h4>
            {commits === null ? (
              <p className="ws-muted">Loading…</p>
            ) : commits.length === 0 ? (
              <p className="ws-muted">No commits yet. Use your git client to commit changes.</p>
            ) : (
              <ul className="ws-commits" aria-label="Recent commits">
                {commits.map((c) => (
                  <li key={c.hash}>
                    <span>{c.message}</span> <code>{c.hash}</code> <span className="ws-muted">{c.author}</span> <span className="ws-muted">{commitAge(c.date, now)}</span>
                  </li>
                ))}
              </ul>
            )}
            <p className="ws-muted">Use VS Code, Fork, or your terminal to commit, push, and resolve conflicts.</p>
          </section>
        ) : (
          <p className="ws-muted">Collections are stored as readable JSON files, ready to track with git.</p>
        )}
      </div>
    </div>
  );
}
