#!/usr/bin/perl
# Lists every tag of a compound index as the Perl XBase module walks it:
# "TAG name" on a line of its own, then one line per key in index order,
# the record number, a tab and the key bytes in hexadecimal. Tags come in
# name order.
# Usage: list_tags.pl FILE.cdx
use strict;
use warnings;
use XBase::Index;

my ($path) = @ARGV;
die "usage: list_tags.pl FILE.cdx\n" unless defined $path;
my $top = XBase::Index->new($path, 'type' => 'char') or die XBase::Index->errstr . "\n";
foreach my $tag (sort $top->tags) {
  print "TAG $tag\n";
  my $index = XBase::Index->new($path, 'tag' => $tag, 'type' => 'char')
    or die XBase::Index->errstr . "\n";
  $index->prepare_select or die XBase::Index->errstr . "\n";
  while (my ($key, $record) = $index->fetch) {
    print "$record\t", unpack("H*", $key), "\n";
  }
}
