import './workspacePage.css';
import { Suspense, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'react-redux';
import { Briefcase, Lock } from 'lucide-react';
import type { AppStore } from '../../store/store';
import { useAppSelector, renameWorkspace } from '../../store';
import { DEFAULT_WORKSPACE_ID } from '../../model/ids';
import { Tabs } from '../../components/Tabs';
import { Button } from '../../components/Button';
import { ManageEnvironmentView } from '../environments';
import { OverviewSection } from './OverviewSection';
import { GitSection } from './GitSection';

type Section = 'overview' | 'environments' | 'git';

function WorkspaceName({ id, name }: { id: string; name: string }) {
  const store = useStore() as AppStore;
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const settled = useRef(false);
  const finish = (save: boolean) => {
    if (settled.current) return;
    settled.current = true;
    const next = text.trim();
    if (save && next && next !== name) store.dispatch(renameWorkspace({ id, name: next }));
    setEditing(false);
  };
  if (!editing) {
    return (
      <button
        type="button"
        className="ws-name"
        aria-label="Rename workspace"
        onClick={() => {
          setText(name);
          settled.current = false;
          setEditing(true);
        }}
      >
        {name || 'Workspace'}
      </button>
    );
  }
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    }
  };
  return (
    <span
      className="ws-rename"
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) finish(true);
      }}
    >
      <input autoFocus aria-label="Workspace name" value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKeyDown} />
      <Button size="sm" variant="primary" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(true)}>
        Save
      </Button>
      <Button size="sm" variant="ghost" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(false)}>
        Cancel
      </Button>
    </span>
  );
}

/** The active workspace: overview, its environments and its git-folder sync. */
export default function ManageWorkspacePage({ section, onClose }: { section: 'environments' | 'git' | null; onClose: () => void }) {
  const workspace = useAppSelector((s) => s.workspaces.list.find((w) => w.id === s.workspaces.activeId));
  const [tab, setTab] = useState<Section>(section ?? 'overview');
  const [seen, setSeen] = useState(section);
  // Opening the page again on another section switches to it.
  if (section !== seen) {
    setSeen(section);
    if (section) setTab(section);
  }
  if (!workspace) return null;
  const isDefault = workspace.id === DEFAULT_WORKSPACE_ID;
  return (
    <section className="ws-page" role="region" aria-label="Manage Workspace">
      <header className="ws-header">
        <span className="ws-icon" aria-hidden="true">
          {isDefault ? <Lock size={18} /> : <Briefcase size={18} />}
        </span>
        <WorkspaceName key={workspace.id} id={workspace.id} name={workspace.name} />
      </header>
      <Tabs
        ariaLabel="Workspace sections"
        value={tab}
        onChange={(id) => setTab(id as Section)}
        items={[
          { id: 'overview', label: 'Overview' },
          { id: 'environments', label: 'Environments' },
          { id: 'git', label: 'Git' },
        ]}
      />
      <div className="ws-body">
        {tab === 'overview' && <OverviewSection workspace={workspace} onClose={onClose} />}
        {tab === 'environments' && (
          <Suspense fallback={null}>
            <ManageEnvironmentView />
          </Suspense>
        )}
        {tab === 'git' && <GitSection key={workspace.id} workspace={workspace} />}
      </div>
    </section>
  );
}
