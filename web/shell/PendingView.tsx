/** Stands in for a view whose module this build does not have yet. */
export function PendingView({ name }: { name: string }) {
  return (
    <div className="pending-view" data-view={name}>
      <p>아직 준비 중인 화면이에요.</p>
    </div>
  )
}
