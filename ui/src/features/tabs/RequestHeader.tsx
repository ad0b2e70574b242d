import { useMemo, useRef, useState } from 'react';
import { Globe, Hexagon, Save } from 'lucide-react';
import { createSelector } from '@reduxjs/toolkit';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/rootReducer';
import { renameRequest } from '../../store/slices/collectionsSlice';
import { setRequestType } from '../../store/slices/tabsSlice';
import { MenuButton } from '../../components/Menu';
import { Button } from '../../components/Button';
import { Tooltip } from '../../components/Tooltip';
import { requestLocationText, LOCATION_SEPARATOR } from '../../model/location';
import { saveTab } from './saveFlow';

/** Request type, where the request lives, its name (click to rename) and "Save". */
export function RequestHeader({ tabId }: { tabId: string }) {
  const dispatch = useAppDispatch();
  const name = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.name ?? '');
  const requestId = useAppSelector((s) => s.tabs.tabsById[tabId]?.requestId);
  const isDirty = useAppSelector((s) => s.tabs.tabsById[tabId]?.isDirty ?? false);
  const type = useAppSelector((s) => (s.tabs.tabsById[tabId]?.request.requestType === 'graphql' ? 'graphql' : 'rest'));
  // The text alone, so a send that writes the request back into its collection redraws nothing here.
  const selectLocation = useMemo(
    () => createSelector([(s: RootState) => s.collections.collections], (collections) => (requestId ? requestLocationText(collections, requestId) : null)),
    [requestId],
  );
  const location = useAppSelector(selectLocation);
  const [editing, setEditing] = useState<string | null>(null);
  const cancelled = useRef(false);

  const commit = () => {
    if (editing === null) return;
    const next = editing.trim();
    setEditing(null);
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    if (next && next !== name && requestId) dispatch(renameRequest({ id: requestId, name: next }));
  };

  return (
    <div className="request-header">
      <MenuButton
        className="request-type"
        label="Request type"
        tooltip={type === 'graphql' ? 'GraphQL' : 'HTTP'}
        icon={type === 'graphql' ? <Hexagon size={15} /> : <Globe size={15} />}
        items={[
          { label: 'HTTP', checked: type === 'rest', action: () => dispatch(setRequestType({ tabId, type: 'rest' })) },
          { label: 'GraphQL', checked: type === 'graphql', action: () => dispatch(setRequestType({ tabId, type: 'graphql' })) },
        ]}
      />
      {location && (
        <nav className="request-breadcrumb" aria-label="Request location">
          {location.split(LOCATION_SEPARATOR).map((part, i) => (
            <span key={i} className="crumb">
              {i > 0 && (
                <span className="crumb-sep" aria-hidden="true">
                  ›
                </span>
              )}
              {part}
            </span>
          ))}
          <span className="crumb-sep" aria-hidden="true">
            ›
          </span>
        </nav>
      )}
      {/* The request's name is the screen's title, in the field while it is renamed. */}
      <h1 className="view-title request-title">
        {editing !== null ? (
          <input
            className="request-name-input"
            aria-label="Request name"
            autoFocus
            value={editing}
            size={Math.max(4, editing.length + 1)}
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => setEditing(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                e.currentTarget.blur();
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                cancelled.current = true;
                e.currentTarget.blur();
              }
            }}
          />
        ) : (
          <Tooltip text={`${name} — click to rename`}>
            <button type="button" className="request-name" onClick={() => setEditing(name)}>
              {name}
            </button>
          </Tooltip>
        )}
      </h1>
      <div className="request-header-spacer" />
      <Tooltip text="Save request">
        <Button size="sm" variant="secondary" icon={<Save size={14} />} disabled={!isDirty} onClick={() => saveTab(tabId)}>
          Save
        </Button>
      </Tooltip>
    </div>
  );
}
