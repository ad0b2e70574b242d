import { EmptyState } from '../../components/EmptyState';

// Placeholder until the collection runner is built.
export default function CollectionRunnerLayout() {
  return (
    <section className="page-placeholder" role="region" aria-label="Collection Runner">
      <EmptyState title="Collection Runner">The collection runner is not built yet.</EmptyState>
    </section>
  );
}
