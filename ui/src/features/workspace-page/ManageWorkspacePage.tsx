import './workspacePage.css';
import { Suspense, useState } from 'react';
import { useStore } from 'react-redux';
import { Briefcase, Lock } from 'lucide-react';
import type { AppStore } from '../../store/store';
import { useAppSelector, renameWorkspace } from '../../store';
import { DEFAULT_WORKSPACE_ID } from '../../model/ids';
import { Tabs } from '../../components/Tabs';
import { InlineRename } from '../../components/InlineRename';
import { ManageEnvironmentView } from '../environments';
import { OverviewSection } from './OverviewSection';
import { GitSection } from './GitSection';

type Section = 'overview' | 'environments' | 'git';

function WorkspaceName({ id, name }: { id: string; name: string }) {
  const store = useStore() as AppStore;
  const [editing, setEditing] = useState(false);
  if (!editing) {
    return (
      <button type="button" className="ws-name" aria-label={`Rename workspace ${name || 'Workspace'}`} onClick={() => setEditing(true)}>
        {name || 'Workspace'}
      </button>
    );
  }
  return (
    <InlineRename
      className="ws-rename"
      ariaLabel="Workspace name"
      value={name}
      onDone={(text) => {
        const next = text?.trim();
        if (next && next !== name) store.dispatch(renameWorkspace({ id, name: next }));
        setEditing(false);
      }}
    />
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
        <h1 className="view-title ws-title">
          <WorkspaceName key={workspace.id} id={workspace.id} name={workspace.name} />
        </h1>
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
            <ManageEnvironmentView titleLevel={2} />
          </Suspense>
        )}
        {tab === 'git' && <GitSection key={workspace.id} workspace={workspace} />}
      </div>
    </section>
  );
}
