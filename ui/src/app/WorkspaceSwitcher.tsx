import { ChevronDown, Layers } from 'lucide-react';
import { MenuButton, type MenuItem } from '../components/Menu';
import { notify } from '../components/toast';
import { addWorkspace, getStore, setActiveWorkspace, useAppSelector } from '../store';
import { openWorkspacePage } from './actions';

/** The workspaces, "Add Workspace" and "Manage Workspace". */
export function WorkspaceSwitcher() {
  const list = useAppSelector((s) => s.workspaces.list);
  const activeId = useAppSelector((s) => s.workspaces.activeId);
  const active = list.find((w) => w.id === activeId);
  const name = active?.name || 'Workspace';

  const items = (): MenuItem[] => [
    ...list.map<MenuItem>((w) => ({
      label: w.name,
      checked: w.id === activeId,
      action: () => getStore().dispatch(setActiveWorkspace(w.id)),
    })),
    { separator: true },
    {
      label: 'Add Workspace',
      action: () => {
        const created = `Workspace ${getStore().getState().workspaces.list.length + 1}`;
        getStore().dispatch(addWorkspace({ name: created }));
        notify.success(`Created "${created}"`);
      },
    },
    { label: 'Manage Workspace', action: () => openWorkspacePage(null) },
  ];

  return (
    <MenuButton
      label={name}
      className="workspace-switcher"
      icon={<Layers size={14} />}
      text={
        <>
          <span className="workspace-switcher-name">{name}</span>
          <ChevronDown size={12} aria-hidden="true" />
        </>
      }
      items={items}
    />
  );
}
