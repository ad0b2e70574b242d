import { useMemo, useState } from 'react';
import { useStore } from 'react-redux';
import Markdown from 'react-markdown';
import type { Folder, Workspace } from '../../model/types';
import type { AppStore } from '../../store/store';
import { useAppSelector, importCollection, openTabNew, openTab, updateWorkspaceDescription, setWorkspaceLocked, selectActiveWorkspaceEnvironments } from '../../store';
import { newCollection, newHttpRequest, isWorkspaceLocked } from '../../model/defaults';
import { DEFAULT_WORKSPACE_ID } from '../../model/ids';
import { Button } from '../../components/Button';
import { Switch } from '../../components/Switch';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { MethodBadge } from '../../components/MethodBadge';
import { removeWorkspace } from './workspaceActions';
import { ago } from './relativeTime';

const countFolder = (f: Folder): number => (f.requests?.length ?? 0) + (f.folders ?? []).reduce((n, s) => n + countFolder(s), 0);

export function OverviewSection({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  const store = useStore() as AppStore;
  const allCollections = useAppSelector((s) => s.collections.collections);
  const environments = useAppSelector(selectActiveWorkspaceEnvironments);
  const history = useAppSelector((s) => s.history.requests);
  const [confirm, setConfirm] = useState(false);
  const [preview, setPreview] = useState(false);
  const collections = useMemo(() => allCollections.filter((c) => (c.workspaceId || workspace.id) === workspace.id), [allCollections, workspace.id]);
  const requestCount = useMemo(() => collections.reduce((n, c) => n + (c.requests?.length ?? 0) + (c.folders ?? []).reduce((m, f) => m + countFolder(f), 0), 0), [collections]);
  const recent = useMemo(
    () => [...history].sort((a, b) => (Date.parse(b.timestamp) || 0) - (Date.parse(a.timestamp) || 0)).slice(0, 10),
    [history],
  );
  const locked = isWorkspaceLocked(workspace);
  const now = Date.now();

  return (
    <div className="ws-overview">
      <section className="ws-card" role="region" aria-label="Summary">
        <dl className="ws-figures">
          <div>
            <dt>Collections</dt>
            <dd>{collections.length}</dd>
          </div>
          <div>
            <dt>Environments</dt>
            <dd>{environments.length}</dd>
          </div>
          <div>
            <dt>Requests</dt>
            <dd>{requestCount}</dd>
          </div>
        </dl>
        <div className="ws-actions">
          <Button size="sm" onClick={() => store.dispatch(importCollection(newCollection(workspace.id, { name: 'New Collection', requests: [], folders: [] })))}>
            New Collection
          </Button>
          <Button
            size="sm"
            onClick={() => {
              store.dispatch(openTabNew(newHttpRequest({ name: 'New Request', method: 'GET', url: '', params: [], headers: [] })));
              onClose();
            }}
          >
            New Request
          </Button>
        </div>
      </section>

      <section className="ws-card" role="region" aria-label="Description">
        <header className="ws-card-header">
          <h3>Description</h3>
          <Button size="sm" variant="ghost" aria-pressed={preview} onClick={() => setPreview((p) => !p)}>
            {preview ? 'Edit' : 'Preview'}
          </Button>
        </header>
        {preview ? (
          <div className="ws-markdown">
            <Markdown>{workspace.description ?? ''}</Markdown>
          </div>
        ) : (
          <textarea
            className="ws-description"
            aria-label="Description"
            placeholder="Add a description… supports **markdown**, _italics_, `code`, and [links](url)"
            value={workspace.description ?? ''}
            onChange={(e) => store.dispatch(updateWorkspaceDescription({ id: workspace.id, description: e.target.value }))}
          />
        )}
      </section>

      {workspace.id !== DEFAULT_WORKSPACE_ID && (
        <section className="ws-card ws-danger" role="region" aria-label="Danger Zone">
          <h3>Danger Zone</h3>
          <div className="ws-danger-row">
            <div>
              <strong>Lock workspace</strong>
              <p>When locked, this workspace cannot be deleted. Edits to name and settings are still allowed.</p>
            </div>
            <Switch checked={locked} label="Lock workspace" onChange={(v) => store.dispatch(setWorkspaceLocked({ id: workspace.id, locked: v }))} />
          </div>
          <div className="ws-danger-row">
            <div>
              <strong>Delete workspace</strong>
              <p>Permanently removes this workspace with all of its collections and environments.</p>
            </div>
            <Button variant="danger" size="sm" disabled={locked} onClick={() => setConfirm(true)}>
              Delete
            </Button>
          </div>
        </section>
      )}

      <section className="ws-card" role="region" aria-label="Recent Activity">
        <h3>Recent Activity</h3>
        {recent.length === 0 ? (
          <p className="ws-muted">No requests sent yet.</p>
        ) : (
          <ul className="ws-recent">
            {recent.map((h) => {
              const t = Date.parse(h.timestamp);
              return (
                <li key={h.id}>
                  <button
                    type="button"
                    className="ws-recent-item"
                    onClick={() => {
                      const { timestamp: _t, ...request } = h;
                      store.dispatch(openTab({ ...request, id: (h as { requestId?: string }).requestId || h.id }));
                      onClose();
                    }}
                  >
                    <MethodBadge method={h.method} small />
                    <span className="ws-recent-name">{h.name || h.url || '—'}</span>
                    <span className="ws-recent-url">{h.url || '—'}</span>
                    {!Number.isNaN(t) && <span className="ws-muted">· {ago(t, now)}</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <ConfirmDialog
        open={confirm}
        title="Delete Workspace"
        message={`Are you sure you want to delete "${workspace.name}"? All collections and environments in this workspace will be permanently removed. This cannot be undone.`}
        onClose={() => setConfirm(false)}
        onConfirm={() => {
          setConfirm(false);
          if (removeWorkspace(store, workspace.id)) onClose();
        }}
      />
    </div>
  );
}
