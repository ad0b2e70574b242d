import { useEffect, useRef, useState } from 'react';
import { Check, Download, Library, Lock, Save, X } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { updateCollection } from '../../store/slices/collectionsSlice';
import { setShell, useShell } from '../../store/shell';
import { Button, IconButton } from '../../components/Button';
import { MenuButton } from '../../components/Menu';
import { Tabs } from '../../components/Tabs';
import { Tooltip } from '../../components/Tooltip';
import { notify } from '../../components/toast';
import type { Collection, Variable } from '../../model/types';
import { DescriptionEditor } from './DescriptionEditor';
import { exportCollectionWithNotice } from './exportActions';
import { GenerateSpecDialog } from '../import-export';
import { AuthEditor, VariablesTable } from '../request-editor';
import { CollectionDocs } from '../docs';

const SECTIONS = [
  { id: 'overview', label: 'Overview' },
  { id: 'docs', label: 'Docs' },
  { id: 'authorization', label: 'Authorization' },
  { id: 'variables', label: 'Variables' },
];

/** A collection's page: its name, description, documentation, authorization and variables. */
export function CollectionPage({ collectionId }: { collectionId: string }) {
  const collection = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId));
  if (!collection) return null;
  // Another collection reloads the page's fields from the store.
  return <CollectionPageBody key={collectionId} collection={collection} />;
}

function CollectionPageBody({ collection }: { collection: Collection }) {
  const dispatch = useAppDispatch();
  const section = useShell((s) => s.collectionSections[collection.id] ?? 'overview');
  const [name, setName] = useState(collection.name);
  const [description, setDescription] = useState(collection.description ?? '');
  const [variables, setVariables] = useState<Variable[]>(collection.variables ?? []);
  const [editingName, setEditingName] = useState<string | null>(null);
  const [specOpen, setSpecOpen] = useState(false);
  const cancelled = useRef(false);

  // A rename elsewhere (the tree) shows here while the page's own name is untouched.
  const storedName = useRef(collection.name);
  useEffect(() => {
    if (storedName.current !== collection.name) {
      setName((n) => (n === storedName.current ? collection.name : n));
      storedName.current = collection.name;
    }
  }, [collection.name]);

  const takeName = () => {
    if (editingName === null) return;
    if (cancelled.current) cancelled.current = false;
    else if (editingName.trim()) setName(editingName.trim());
    setEditingName(null);
  };

  const save = () => {
    dispatch(updateCollection({ id: collection.id, name, description, variables }));
    notify.success('Collection saved');
  };

  return (
    <div className="collection-page">
      {specOpen && <GenerateSpecDialog collection={{ ...collection, name, description }} onClose={() => setSpecOpen(false)} />}
      <header className="collection-header">
        <Library size={18} aria-hidden="true" />
        <h1 className="view-title collection-title">
          {editingName !== null ? (
            <span className="collection-name-edit">
              <input
                className="text-input collection-name-input"
                aria-label="Collection name"
                placeholder="Untitled Collection"
                autoFocus
                value={editingName}
                onChange={(e) => setEditingName(e.target.value)}
                onBlur={(e) => {
                  // The check and cross buttons decide themselves.
                  if ((e.relatedTarget as HTMLElement | null)?.dataset?.nameAction) return;
                  takeName();
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    takeName();
                  } else if (e.key === 'Escape') {
                    e.preventDefault();
                    e.stopPropagation();
                    cancelled.current = true;
                    takeName();
                  }
                }}
              />
              <IconButton label="Apply name" size="sm" data-name-action="apply" icon={<Check size={14} />} onClick={takeName} />
              <IconButton
                label="Cancel renaming"
                size="sm"
                data-name-action="cancel"
                icon={<X size={14} />}
                onClick={() => {
                  cancelled.current = true;
                  takeName();
                }}
              />
            </span>
          ) : (
            <button type="button" className="collection-name" onClick={() => setEditingName(name)}>
              {name || 'Untitled Collection'}
            </button>
          )}
        </h1>
        <div className="collection-header-spacer" />
        <MenuButton
          label="Export"
          tooltip="Export options"
          icon={<Download size={14} />}
          text="Export"
          items={[
            // The page's current name and description, saved or not.
            { label: 'Export Collection', action: () => void exportCollectionWithNotice({ ...collection, name, description }, true) },
            { label: 'Generate Specification', action: () => setSpecOpen(true) },
          ]}
        />
        <Tooltip text="Save collection">
          <Button variant="primary" size="sm" icon={<Save size={14} />} onClick={save}>
            Save
          </Button>
        </Tooltip>
      </header>
      <Tabs
        ariaLabel="Collection sections"
        items={SECTIONS}
        value={section}
        onChange={(id) => setShell((s) => ({ collectionSections: { ...s.collectionSections, [collection.id]: id } }))}
      />
      <div className="collection-section" role="tabpanel" aria-label={SECTIONS.find((s) => s.id === section)?.label}>
        {section === 'overview' && (
          <DescriptionEditor
            label="Collection description"
            value={description}
            placeholder="Add a description… supports **markdown**, _italics_, `code`, and [links](url)"
            onChange={setDescription}
          />
        )}
        {section === 'docs' && <CollectionDocs collection={{ ...collection, name, description, variables }} />}
        {section === 'authorization' && (
          <div className="collection-auth">
            <p>This authorization method will be used for every request in this collection. You can override this per request.</p>
            {/* An auth change is stored at once; the rest of the page waits for "Save". */}
            <AuthEditor
              auth={collection.auth}
              allowInherit={false}
              collectionId={collection.id}
              onChange={(auth) => dispatch(updateCollection({ id: collection.id, auth }))}
            />
          </div>
        )}
        {section === 'variables' && (
          <div className="collection-variables">
            <p>
              <Lock size={13} aria-label="Lock" /> marks a variable as secret — value is masked and excluded from exports.
            </p>
            <VariablesTable
              rows={variables}
              onChange={setVariables}
              ariaLabel="Collection variables"
              emptyText={'No collection variables yet. Click "+ Add Variable" to create one.'}
            />
          </div>
        )}
      </div>
    </div>
  );
}
