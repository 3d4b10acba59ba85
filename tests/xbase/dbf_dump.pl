#!/usr/bin/perl
# Prints a data file as the Perl XBase module reads it, for the interop
# tests: the columns, then every record by number (from 1) with its deleted
# flag and its values: character columns as the hexadecimal of their bytes
# (XBase strips trailing blanks), numbers with the column's decimals, dates
# as XBase gives them, logicals as 1, 0 or empty; an undefined value empty.
use strict;
use warnings;
use XBase;

my $path = shift or die "usage: dbf_dump.pl FILE\n";
my $table = XBase->new(name => $path, ignorememo => 1) or die XBase->errstr . "\n";
my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;
print join("\t", "COLUMNS",
           map { "$names[$_]:$types[$_]:$lengths[$_]:$decimals[$_]" } 0 .. $#names), "\n";
print "COUNT\t", $table->last_record + 1, "\n";
for my $n (0 .. $table->last_record) {
  my ($deleted, @values) = $table->get_record($n);
  die "record $n: " . $table->errstr . "\n" unless defined $deleted;
  my @shown;
  for my $i (0 .. $#values) {
    my $v = $values[$i];
    if (!defined $v) { push @shown, ""; }
    elsif ($types[$i] eq 'C') { push @shown, unpack("H*", $v); }
    elsif ($types[$i] eq 'N' || $types[$i] eq 'F') {
      push @shown, sprintf("%.*f", $decimals[$i], $v);
    }
    else { push @shown, $v; }
  }
  print join("\t", $n + 1, $deleted ? 1 : 0, @shown), "\n";
}
$table->close;
