import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, arrayMove, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical } from 'lucide-react';
import { Button } from '../../../components/Button';
import { MethodBadge } from '../../../components/MethodBadge';
import type { RunSequenceItem } from '../types';

function SequenceRow({ item, index, disabled, onToggle }: { item: RunSequenceItem; index: number; disabled: boolean; onToggle: () => void }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: item.id, disabled });
  const name = item.request.name || item.request.url;
  return (
    <li
      ref={setNodeRef}
      className={['runner-seq-item', !item.enabled && 'runner-seq-off', isDragging && 'runner-seq-dragging'].filter(Boolean).join(' ')}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      aria-label={name}
    >
      <span className="runner-seq-pos">{index + 1}</span>
      <button type="button" className="runner-seq-handle" aria-label={`Reorder ${name}`} disabled={disabled} {...attributes} {...listeners}>
        <GripVertical size={14} aria-hidden="true" />
      </button>
      <input type="checkbox" checked={item.enabled} onChange={onToggle} disabled={disabled} aria-label={`Include ${name}`} />
      <span className="runner-seq-text">
        {item.folderPath.length > 0 && <span className="runner-seq-path">{item.folderPath.join(' / ')}</span>}
        <MethodBadge method={String(item.request.method)} small />
        <span className="runner-seq-name">{name}</span>
      </span>
    </li>
  );
}

export function RunSequencePanel({
  items,
  hasCollection,
  disabled,
  onChange,
  onReset,
}: {
  items: RunSequenceItem[];
  hasCollection: boolean;
  disabled: boolean;
  onChange: (items: RunSequenceItem[]) => void;
  onReset: () => void;
}) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const enabled = items.filter((i) => i.enabled).length;
  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over || e.active.id === e.over.id) return;
    const from = items.findIndex((i) => i.id === e.active.id);
    const to = items.findIndex((i) => i.id === e.over!.id);
    if (from >= 0 && to >= 0) onChange(arrayMove(items, from, to));
  };
  return (
    <section className="runner-panel runner-seq" role="region" aria-label="Run Sequence">
      <header className="runner-panel-head">
        <h2>{`Run Sequence (${enabled}/${items.length})`}</h2>
      </header>
      <div className="runner-seq-actions">
        <Button size="sm" variant="ghost" disabled={disabled} onClick={() => onChange(items.map((i) => ({ ...i, enabled: true })))}>
          Select all
        </Button>
        <Button size="sm" variant="ghost" disabled={disabled} onClick={() => onChange(items.map((i) => ({ ...i, enabled: false })))}>
          Deselect all
        </Button>
        <Button size="sm" variant="ghost" disabled={disabled} onClick={onReset}>
          Reset order
        </Button>
      </div>
      {!hasCollection ? (
        <p className="runner-muted">Select a collection to configure the run sequence</p>
      ) : items.length === 0 ? (
        <p className="runner-muted">No requests found in this collection</p>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={items.map((i) => i.id)} strategy={verticalListSortingStrategy}>
            <ol className="runner-seq-list" aria-label="Run sequence">
              {items.map((item, i) => (
                <SequenceRow
                  key={item.id}
                  item={item}
                  index={i}
                  disabled={disabled}
                  onToggle={() => onChange(items.map((x) => (x.id === item.id ? { ...x, enabled: !x.enabled } : x)))}
                />
              ))}
            </ol>
          </SortableContext>
        </DndContext>
      )}
    </section>
  );
}
