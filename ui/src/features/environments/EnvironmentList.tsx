import { useEffect, useRef } from 'react';
import { MoreHorizontal } from 'lucide-react';
import type { Environment } from '../../model/types';
import { MenuButton } from '../../components/Menu';
import { useRenameField } from '../../components/InlineRename';
import { VirtualList } from '../../components/VirtualList';
import { DEFAULT_ENV_COLOR } from './environmentLogic';

export interface EnvironmentListProps {
  items: Environment[];
  emptyText: string;
  selectedId: string | null;
  activeId: string | null;
  renamingId: string | null;
  onSelect: (id: string) => void;
  onRename: (id: string, text: string) => void;
  onStartRename: (id: string) => void;
  onCancelRename: () => void;
  onDuplicate: (id: string) => void;
  onExport: (id: string) => void;
  onDelete: (id: string) => void;
}

function RenameField({ initial, onDone, onCancel }: { initial: string; onDone: (t: string) => void; onCancel: () => void }) {
  const { text, setText, finish, onKeyDown } = useRenameField(initial, (t) => (t === null ? onCancel() : onDone(t)));
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <input
      ref={input}
      className="env-rename"
      aria-label="Environment name"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
    />
  );
}

export function EnvironmentList(p: EnvironmentListProps) {
  if (p.items.length === 0) return <p className="env-list-empty">{p.emptyText}</p>;
  return (
    <VirtualList
      className="env-list"
      role="list"
      ariaLabel="Environments"
      count={p.items.length}
      estimateSize={() => 32}
      getKey={(i) => p.items[i].id}
      renderRow={(i) => {
        const env = p.items[i];
        const selected = env.id === p.selectedId;
        return (
          <div role="listitem" className={['env-item', selected && 'env-item-selected', env.id === p.activeId && 'env-item-active'].filter(Boolean).join(' ')}>
            <span className="env-dot" aria-hidden="true" style={{ background: env.color ?? DEFAULT_ENV_COLOR }} />
            {p.renamingId === env.id ? (
              <RenameField initial={env.name} onDone={(t) => p.onRename(env.id, t)} onCancel={p.onCancelRename} />
            ) : (
              <button type="button" className="env-item-name" aria-current={selected ? 'true' : undefined} onClick={() => p.onSelect(env.id)} onDoubleClick={() => p.onStartRename(env.id)}>
                {env.name}
              </button>
            )}
            <MenuButton
              label="More options"
              className="env-item-menu"
              icon={<MoreHorizontal size={14} />}
              items={[
                { label: 'Rename', action: () => p.onStartRename(env.id) },
                { label: 'Duplicate', action: () => p.onDuplicate(env.id) },
                { label: 'Export', action: () => p.onExport(env.id) },
                { separator: true },
                { label: 'Delete', danger: true, action: () => p.onDelete(env.id) },
              ]}
            />
          </div>
        );
      }}
    />
  );
}
