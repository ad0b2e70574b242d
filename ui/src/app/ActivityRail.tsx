import type { ReactNode } from 'react';
import { Plus, Library, History, Play, GitBranch, Download, Settings } from 'lucide-react';
import { Tooltip } from '../components/Tooltip';
import { MenuButton } from '../components/Menu';
import { useAppSelector } from '../store';
import { addNewCollection, chooseRailSection, newGraphQLRequestTab, newHttpRequestTab, openImport, openSettings } from './actions';

function RailButton({ title, icon, onClick, active }: { title: string; icon: ReactNode; onClick: () => void; active?: boolean }) {
  return (
    <Tooltip text={title} side="right">
      <button
        type="button"
        aria-label={title}
        aria-pressed={active === undefined ? undefined : active}
        className={['rail-button', active && 'rail-button-active'].filter(Boolean).join(' ')}
        onClick={onClick}
      >
        {icon}
      </button>
    </Tooltip>
  );
}

const SECTIONS = [
  { id: 'collections', title: 'Collections', icon: <Library size={18} aria-hidden="true" /> },
  { id: 'history', title: 'History', icon: <History size={18} aria-hidden="true" /> },
  { id: 'collection-runner', title: 'Collection Runner', icon: <Play size={18} aria-hidden="true" /> },
  { id: 'git', title: 'Git', icon: <GitBranch size={18} aria-hidden="true" /> },
];

/** The column of section buttons at the window's left edge. */
export function ActivityRail() {
  const section = useAppSelector((s) => s.settings.sidebarActiveTab);
  return (
    <nav className="rail" aria-label="Activity bar">
      <Tooltip text="New" side="right">
        <span className="rail-slot">
          <MenuButton
            label="New"
            className="rail-button"
            icon={<Plus size={18} />}
            items={[
              { label: 'HTTP', action: newHttpRequestTab },
              { label: 'GraphQL', action: newGraphQLRequestTab },
              { separator: true },
              { label: 'Collection', action: () => addNewCollection({ selectCollections: true }) },
            ]}
          />
        </span>
      </Tooltip>
      {SECTIONS.map((s) => (
        <RailButton key={s.id} title={s.title} icon={s.icon} active={section === s.id} onClick={() => chooseRailSection(s.id)} />
      ))}
      <div className="rail-spacer" />
      <RailButton title="Import" icon={<Download size={18} aria-hidden="true" />} onClick={openImport} />
      <RailButton title="Settings" icon={<Settings size={18} aria-hidden="true" />} onClick={openSettings} />
    </nav>
  );
}
