import './environments.css';
import { createContext, useContext, useEffect, useMemo, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { Plus, Upload } from 'lucide-react';
import type { Environment, Variable } from '../../model/types';
import { useStore } from 'react-redux';
import { useAppSelector, selectActiveWorkspaceEnvironments } from '../../store';
import type { AppStore } from '../../store/store';
import { IconButton, Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { InlineRename } from '../../components/InlineRename';
import { VariablesTable } from '../request-editor';
import { ColorPicker } from './ColorPicker';
import { EnvironmentList } from './EnvironmentList';
import { filterEnvironments } from './environmentLogic';
import { environmentActions, type EnvironmentActions } from './environmentActions';

const ActionsContext = createContext<EnvironmentActions | null>(null);
const useActions = () => useContext(ActionsContext)!;

const MIN_LIST = 140;
const MAX_LIST = 320;

function DetailName({ env }: { env: Environment }) {
  const { renameEnvironment } = useActions();
  const [editing, setEditing] = useState(false);
  if (!editing) {
    return (
      <button type="button" className="env-detail-name" aria-label={`Rename ${env.name}`} onClick={() => setEditing(true)}>
        {env.name}
      </button>
    );
  }
  return (
    <InlineRename
      className="env-detail-rename"
      ariaLabel="Environment name"
      value={env.name}
      onDone={(text) => {
        if (text !== null) renameEnvironment(env.id, text);
        setEditing(false);
      }}
    />
  );
}

function EnvironmentDetail({ env, active }: { env: Environment; active: boolean }) {
  const { saveEnvironment } = useActions();
  const setVariables = (variables: Variable[]) => saveEnvironment({ ...env, variables });
  return (
    <section className="env-detail" role="region" aria-label={`Environment ${env.name}`}>
      <header className="env-detail-header">
        <ColorPicker color={env.color} onChange={(color) => saveEnvironment({ ...env, color })} />
        <DetailName key={env.id} env={env} />
        {active && <span className="env-active-badge">Active</span>}
      </header>
      <p className="env-note">Secrets are masked and excluded from exports.</p>
      <VariablesTable rows={env.variables ?? []} onChange={setVariables} ariaLabel="Environment variables" />
    </section>
  );
}

/**
 * The environments of the active workspace (and those of none): list, search and one detail.
 * `titleLevel`: 1 where the view is the screen, 2 inside a page that has its own title.
 */
export default function ManageEnvironmentView({ titleLevel = 1 }: { onClose?: () => void; titleLevel?: 1 | 2 }) {
  const Title = titleLevel === 1 ? 'h1' : 'h2';
  const store = useStore() as AppStore;
  const actions = useMemo(() => environmentActions(store), [store]);
  const environments = useAppSelector(selectActiveWorkspaceEnvironments);
  const activeId = useAppSelector((s) => s.environments.activeEnvironmentId);
  const [selectedId, setSelectedId] = useState<string | null>(() => activeId);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [toDelete, setToDelete] = useState<Environment | null>(null);
  const [width, setWidth] = useState(220);
  const shown = useMemo(() => filterEnvironments(environments, query), [environments, query]);

  // The selection follows the list: the active environment, else the first.
  const selected = environments.find((e) => e.id === selectedId) ?? null;
  useEffect(() => {
    if (selected) return;
    const fallback = environments.find((e) => e.id === activeId) ?? environments[0];
    setSelectedId(fallback?.id ?? null);
  }, [selected, environments, activeId]);

  const create = () => {
    const id = actions.createEnvironment();
    setQuery('');
    setSelectedId(id);
    setRenamingId(id);
  };
  const importFile = async () => {
    const id = await actions.importEnvironmentFile();
    if (id) setSelectedId(id);
  };
  const resize = (e: ReactPointerEvent<HTMLDivElement>) => {
    const startX = e.clientX;
    const startW = width;
    const move = (ev: PointerEvent) => setWidth(Math.min(MAX_LIST, Math.max(MIN_LIST, startW + ev.clientX - startX)));
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  const resizeByKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowLeft' ? -10 : e.key === 'ArrowRight' ? 10 : 0;
    if (!step) return;
    e.preventDefault();
    setWidth((w) => Math.min(MAX_LIST, Math.max(MIN_LIST, w + step)));
  };

  return (
    <ActionsContext.Provider value={actions}>
      <section className="env-view" role="region" aria-label="Manage Environments">
        <div className="env-list-column" style={{ width }}>
          <header className="env-list-header">
            <Title>Environments</Title>
            <IconButton label="Import environment" tooltip="Import environment" size="sm" icon={<Upload size={14} />} onClick={() => void importFile()} />
            <IconButton label="Create environment" tooltip="Create environment" size="sm" icon={<Plus size={14} />} onClick={create} />
          </header>
          <input
            type="search"
            className="env-search"
            aria-label="Search environments..."
            placeholder="Search environments..."
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <EnvironmentList
            items={shown}
            emptyText={environments.length === 0 ? 'No environments yet.' : 'No matches.'}
            selectedId={selected?.id ?? null}
            activeId={activeId}
            renamingId={renamingId}
            onSelect={setSelectedId}
            onStartRename={setRenamingId}
            onCancelRename={() => setRenamingId(null)}
            onRename={(id, text) => {
              setRenamingId(null);
              actions.renameEnvironment(id, text);
            }}
            onDuplicate={(id) => {
              const copy = actions.duplicateEnvironmentById(id);
              if (copy) setSelectedId(copy);
            }}
            onExport={(id) => void actions.exportEnvironmentById(id)}
            onDelete={(id) => setToDelete(environments.find((e) => e.id === id) ?? null)}
          />
        </div>
        <div
          role="separator"
          aria-orientation="vertical"
          aria-label="Resize environment list"
          aria-valuemin={MIN_LIST}
          aria-valuemax={MAX_LIST}
          aria-valuenow={width}
          tabIndex={0}
          className="env-resizer"
          onPointerDown={resize}
          onKeyDown={resizeByKey}
        />
        <div className="env-detail-column">
          {selected ? (
            <EnvironmentDetail key={selected.id} env={selected} active={selected.id === activeId} />
          ) : (
            <div className="env-none">
              <p>Select an environment</p>
              <p className="env-none-hint">or create one with + above</p>
            </div>
          )}
        </div>
        <ConfirmDialog
          open={toDelete !== null}
          title="Delete Environment"
          message={toDelete ? `Are you sure you want to delete "${toDelete.name}"? This cannot be undone.` : ''}
          onClose={() => setToDelete(null)}
          onConfirm={() => {
            if (!toDelete) return;
            const next = actions.deleteEnvironmentById(toDelete.id);
            setToDelete(null);
            setSelectedId(next);
          }}
        />
      </section>
    </ActionsContext.Provider>
  );
}
